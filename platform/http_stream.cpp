// The thread GETs the URL on a handle of its own and writes the body into
// the pipe. It holds every signal off (they are the main thread's to take)
// but the faults it could raise itself, which go to the handlers the
// program set (the terminal's puts the screen back). It closes the pipe's
// write end when it is done, and leaves its status and words in its record
// for http_stream_finish.
#include "platform/http_stream.h"

#include "platform/http_request.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

struct HttpStreamThread {
    HttpClient* client;
    CURL* handle;
    int write_fd;
    std::atomic<bool> stop;
    pthread_t thread;
    Status status; // with `message`, once the thread has ended
    std::string message;
};

static void* feed_pipe(void* context)
{
    HttpStreamThread& stream = *static_cast<HttpStreamThread*>(context);
    HttpRequest request{};
    request.range = nullptr;
    request.wanted_status = 200;
    request.pipe_fd = stream.write_fd;
    request.stop = &stream.stop;
    http_request_run(*stream.client, stream.handle, request);
    stream.status = http_request_failure(*stream.client, request, &stream.message);
    if (stream.status.ok() && request.status.code != 200) {
        stream.message = "the server answered " +
                         http_status_words(request.status.code, request.status.reason) +
                         ", not 200 OK, for the whole file";
        stream.status = status_http_not_asked;
    }
    close(stream.write_fd);
    stream.write_fd = -1;
    return nullptr;
}

static void free_stream(HttpStreamThread* stream)
{
    if (stream->write_fd >= 0)
        close(stream->write_fd);
    if (stream->handle != nullptr)
        stream->client->curl->easy_cleanup(stream->handle);
    delete stream;
}

// A fault's signal is raised in the thread that faulted; held off, it would
// end the program without its handler.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// Starts the thread with the signals held off from its first instruction:
// it inherits the mask in force while it is made.
static int start_thread(HttpStreamThread* stream)
{
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    for (int fault : fault_signals)
        sigdelset(&all, fault);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const int made = pthread_create(&stream->thread, nullptr, feed_pipe, stream);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return made;
}

Result<HttpStream> http_stream_open(HttpClient* client)
{
    client->message.clear();
    HttpStreamThread* stream = new (std::nothrow) HttpStreamThread{};
    if (stream == nullptr)
        return result_failed<HttpStream>(Status{ENOMEM});
    stream->client = client;
    stream->write_fd = -1;
    stream->handle = http_request_handle(*client, &client->message);
    if (stream->handle == nullptr) {
        free_stream(stream);
        return result_failed<HttpStream>(status_http_transfer);
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        const Status why{errno};
        client->message = "no pipe for the stream";
        free_stream(stream);
        return result_failed<HttpStream>(why);
    }
    stream->write_fd = ends[1];
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    const int made = start_thread(stream);
    if (made != 0) {
        client->message = "no thread for the stream";
        close(ends[0]);
        free_stream(stream);
        return result_failed<HttpStream>(Status{made});
    }
    return result_ok(HttpStream{ends[0], stream});
}

Status http_stream_finish(HttpClient* client, HttpStream* stream)
{
    HttpStreamThread* thread = stream->thread;
    if (thread == nullptr)
        return status_ok;
    thread->stop.store(true);
    pthread_join(thread->thread, nullptr);
    const Status status = thread->status;
    client->message = thread->message;
    free_stream(thread);
    stream->thread = nullptr;
    return status;
}
