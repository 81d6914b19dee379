#include "platform/pager.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The signals held off while the pager runs: the keyboard's belong to it,
// and a pager that quits early must not end the program by SIGPIPE.
constexpr int pager_signals[] = {SIGINT, SIGQUIT, SIGPIPE};
constexpr std::size_t pager_signal_count = sizeof pager_signals / sizeof pager_signals[0];

struct PlatformPager {
    pid_t pid;
    int fd;
    bool gone;
    struct sigaction saved[pager_signal_count];
};

std::string platform_pager_command()
{
    for (const char* name : {"ZIPSHOW_PAGER", "PAGER"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return "less";
}

static void ignore_signals(PlatformPager& pager)
{
    struct sigaction ignoring {
    };
    ignoring.sa_handler = SIG_IGN;
    sigemptyset(&ignoring.sa_mask);
    for (std::size_t k = 0; k < pager_signal_count; ++k) {
        sigaction(pager_signals[k], &ignoring, &pager.saved[k]);
    }
}

static void restore_signals(PlatformPager& pager)
{
    for (std::size_t k = 0; k < pager_signal_count; ++k) {
        sigaction(pager_signals[k], &pager.saved[k], nullptr);
    }
}

// The child starts with the signals as a new program has them: default,
// none held off.
static bool prepare_attributes(posix_spawnattr_t* attributes)
{
    if (posix_spawnattr_init(attributes) != 0) {
        return false;
    }
    sigset_t defaults;
    sigset_t none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    for (int number : pager_signals) {
        sigaddset(&defaults, number);
    }
    posix_spawnattr_setsigdefault(attributes, &defaults);
    posix_spawnattr_setsigmask(attributes, &none);
    posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    return true;
}

Result<PlatformPager*> platform_pager_start()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return result_failed<PlatformPager*>(Status{errno});
    }
    PlatformPager* pager = new (std::nothrow) PlatformPager{};
    if (pager == nullptr) {
        close(ends[0]);
        close(ends[1]);
        return result_failed<PlatformPager*>(Status{ENOMEM});
    }
    const std::string command = platform_pager_command();
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    const bool prepared = prepare_attributes(&attributes);
    // Held off before the pager starts, so that none it sends at once (a
    // Ctrl-C typed as it starts) can end the program; the pager itself starts
    // with them as a new program has them.
    ignore_signals(*pager);
    char shell[] = "/bin/sh";
    char flag[] = "-c";
    char* arguments[] = {shell, flag, const_cast<char*>(command.c_str()), nullptr};
    const int made =
        prepared ? posix_spawn(&pager->pid, shell, &actions, &attributes, arguments, environ)
                 : ENOMEM;
    posix_spawn_file_actions_destroy(&actions);
    if (prepared) {
        posix_spawnattr_destroy(&attributes);
    }
    close(ends[0]);
    if (made != 0) {
        restore_signals(*pager);
        close(ends[1]);
        delete pager;
        return result_failed<PlatformPager*>(Status{made});
    }
    pager->fd = ends[1];
    return result_ok(pager);
}

bool platform_pager_write(PlatformPager* pager, std::span<const std::uint8_t> bytes)
{
    while (!pager->gone && !bytes.empty()) {
        const ssize_t written = write(pager->fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            pager->gone = true;
            break;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return !pager->gone;
}

int platform_pager_finish(PlatformPager* pager)
{
    close(pager->fd);
    int status = 0;
    while (waitpid(pager->pid, &status, 0) < 0 && errno == EINTR) {
    }
    restore_signals(*pager);
    delete pager;
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}
