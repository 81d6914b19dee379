"""Runs a command in the foreground of the pane and says how it ended:
"SIGNAL=n" when signal n ended it, "STATUS=n" when it exited with n. Exits
itself with the status the shell would have seen (128 plus n after a signal).
The keyboard's signals reach the command alone; it starts with every signal
at its default action, no core file is written."""
import os
import resource
import signal
import sys

RESET = (signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE, signal.SIGXFSZ)


def main():
    for number in RESET:
        signal.signal(number, signal.SIG_IGN)
    child = os.fork()
    if child == 0:
        # Python starts with SIGPIPE and SIGXFSZ ignored, and ignored
        # signals would stay ignored in the command.
        for number in RESET:
            signal.signal(number, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        os.execvp(sys.argv[1], sys.argv[1:])
    _, status = os.waitpid(child, 0)
    if os.WIFSIGNALED(status):
        number = os.WTERMSIG(status)
        print(f"SIGNAL={number}", flush=True)
        sys.exit(128 + number)
    print(f"STATUS={os.WEXITSTATUS(status)}", flush=True)
    sys.exit(os.WEXITSTATUS(status))


if __name__ == "__main__":
    main()
