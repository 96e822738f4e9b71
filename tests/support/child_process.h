#pragma once

#include <QByteArray>
#include <QList>

#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// A child process with its standard output (and, when asked, input) on pipes; for tests that
// start their own X server, bus or helper programs. It inherits the environment as it is at
// start().
struct ChildProcess
{
    pid_t pid = 0;
    int out = -1;
    int in = -1;

    bool start(const QList<QByteArray> &argv, bool withInput)
    {
        int outPipe[2], inPipe[2] = {-1, -1};
        if (pipe(outPipe) != 0 || (withInput && pipe(inPipe) != 0))
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        if (withInput)
            posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addclose(&actions, outPipe[0]);
        if (withInput)
            posix_spawn_file_actions_addclose(&actions, inPipe[1]);
        std::vector<char *> args;
        for (const QByteArray &arg : argv)
            args.push_back(const_cast<char *>(arg.constData()));
        args.push_back(nullptr);
        const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(outPipe[1]);
        out = outPipe[0];
        if (withInput) {
            close(inPipe[0]);
            in = inPipe[1];
        }
        if (rc != 0)
            pid = 0;
        return rc == 0;
    }
    // One line of output within the time, without its line end; empty when none came.
    QByteArray readLine(int timeoutMs) const
    {
        QByteArray line;
        char c = 0;
        while (true) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0 || read(out, &c, 1) != 1)
                return line;
            if (c == '\n')
                return line;
            line += c;
        }
    }
    void write(const QByteArray &line) const { [[maybe_unused]] auto n = ::write(in, line.constData(), line.size()); }
    void stop()
    {
        if (in >= 0)
            close(in);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
        pid = 0;
        in = out = -1;
    }
};
