/* Runs one program and waits for every process it starts, also those whose
 * parent ends first (lftp's ssh after lftp's shell is gone): as a child
 * subreaper it is given them, not init. Then it writes to USAGE_FILE the
 * user plus system CPU seconds of all of them and the largest peak resident
 * size among them in KiB, "SECONDS KIB".
 *
 *   descendants_reaper USAGE_FILE PROGRAM [ARGUMENT ...]
 *
 * The figures are its children's, not its own: a forked child's peak
 * starts at its parent's resident size and exec keeps it, so a large
 * parent would set the floor of every tool it measured. Forked from this
 * small process, the program starts near nothing.
 *
 * Exits with the program's status (128 + the signal when one ended it).
 * Descendants still running a minute after the program ended are killed,
 * so a stray daemon cannot hold a benchmark for ever. */
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kLingerSeconds = 60 };

/* Reaps what has ended; 1 while children remain, 0 when none are left. */
static int ReapEnded(pid_t program, int* programStatus, int* programEnded)
{
    for (;;) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            if (pid == program) {
                *programStatus = status;
                *programEnded = 1;
            }
            continue;
        }
        if (pid == 0)
            return 1;
        if (errno == EINTR)
            continue;
        return 0;
    }
}

/* Descendants that outlived the linger time: every child left is one. */
static void KillChildren(void)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)getpid());
    DIR* tasks = opendir(path);
    if (tasks == NULL)
        return;
    struct dirent* task;
    while ((task = readdir(tasks)) != NULL) {
        if (task->d_name[0] == '.')
            continue;
        char children[sizeof path + sizeof task->d_name + 16];
        snprintf(children, sizeof children, "%s/%s/children", path, task->d_name);
        FILE* in = fopen(children, "r");
        if (in == NULL)
            continue;
        int pid;
        while (fscanf(in, "%d", &pid) == 1)
            kill(pid, SIGKILL);
        fclose(in);
    }
    closedir(tasks);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s USAGE_FILE PROGRAM [ARGUMENT ...]\n", argv[0]);
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        perror("prctl(PR_SET_CHILD_SUBREAPER)");
        return 125;
    }
    sigset_t childSignal, before;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childSignal, &before);
    pid_t program = fork();
    if (program < 0) {
        perror("fork");
        return 125;
    }
    if (program == 0) {
        sigprocmask(SIG_SETMASK, &before, NULL);
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    int programStatus = 0;
    int programEnded = 0;
    struct timespec deadline = {0, 0};
    while (ReapEnded(program, &programStatus, &programEnded)) {
        struct timespec wait = {kLingerSeconds, 0};
        if (programEnded) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (deadline.tv_sec == 0)
                deadline.tv_sec = now.tv_sec + kLingerSeconds;
            if (now.tv_sec >= deadline.tv_sec) {
                /* A killed child's own children come to us next: kill again after every reap. */
                for (;;) {
                    KillChildren();
                    if (waitpid(-1, NULL, 0) < 0 && errno == ECHILD)
                        break;
                }
                break;
            }
            wait.tv_sec = deadline.tv_sec - now.tv_sec;
        }
        /* A SIGCHLD, or the time is up: either way look again. */
        sigtimedwait(&childSignal, NULL, &wait);
    }
    struct rusage usage;
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0) {
        perror("getrusage");
        return 125;
    }
    FILE* out = fopen(argv[1], "w");
    if (out == NULL) {
        perror(argv[1]);
        return 125;
    }
    double seconds = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    fprintf(out, "%.6f %ld\n", seconds, usage.ru_maxrss);
    if (fclose(out) != 0) {
        perror(argv[1]);
        return 125;
    }
    if (WIFEXITED(programStatus))
        return WEXITSTATUS(programStatus);
    if (WIFSIGNALED(programStatus))
        return 128 + WTERMSIG(programStatus);
    return 125;
}
