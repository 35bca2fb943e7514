/* The floor for a refresh on this machine: the least a walk of the store can do. It lists the
 * root's directories and each one's files, opens every file and reads its first line, and does
 * nothing else (no sorting, no index, no messages). */

#include "bench/cache/BareWalker.h"

#include <dirent.h>
#include <pthread.h>
#include <stdlib.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

/* Counts the files of one host directory whose first read, at most 1024 bytes, holds a newline; an
   empty file adds nothing. A directory that cannot be opened gives 0, just like an empty one. */
static long WalkHost(int topFd, const char* name) {
    char buffer[1024];
    long lines = 0;
    /* Opening relative to the parent's descriptor needs no path building and leaves the parent's
       read position alone, so threads can share topFd. */
    int hostFd = openat(topFd, name, O_RDONLY | O_DIRECTORY);
    DIR* dir = hostFd >= 0 ? fdopendir(hostFd) : NULL;
    if (dir == NULL)
        return 0;
    struct dirent* file;
    while ((file = readdir(dir)) != NULL) {
        if (file->d_name[0] == '.' || file->d_name[0] == '!')
            continue;
        int fd = openat(dirfd(dir), file->d_name, O_RDONLY);
        if (fd < 0)
            continue;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0 && memchr(buffer, '\n', (size_t)n) != NULL)
            ++lines;
        close(fd);
    }
    /* Closes hostFd too, which fdopendir took over. */
    closedir(dir);
    return lines;
}

long BareWalk(const char* root) {
    long lines = 0;
    DIR* top = opendir(root);
    if (top == NULL)
        return -1;
    struct dirent* host;
    while ((host = readdir(top)) != NULL) {
        if (host->d_name[0] == '.' || host->d_type != DT_DIR)
            continue;
        lines += WalkHost(dirfd(top), host->d_name);
    }
    closedir(top);
    return lines;
}

/* Filled before the first thread starts; after that only `next` changes, so names and count are
   read without a lock. */
struct Shared {
    int topFd;
    char** names;
    long count;
    long next; /* taken with an atomic add */
};

struct Worker {
    pthread_t thread;
    struct Shared* shared;
    long lines;
};

static void* Work(void* arg) {
    struct Worker* w = arg;
    for (;;) {
        /* Relaxed order is enough, as the add only has to give out each index once. With 3 names
           and 2 threads it yields 0 to 4, and 3 and 4 end the threads. */
        long i = __atomic_fetch_add(&w->shared->next, 1, __ATOMIC_RELAXED);
        if (i >= w->shared->count)
            return NULL;
        w->lines += WalkHost(w->shared->topFd, w->shared->names[i]);
    }
}

long BareWalkThreads(const char* root, int threads) {
    DIR* top = opendir(root);
    if (top == NULL)
        return -1;
    struct Shared shared = {dirfd(top), NULL, 0, 0};
    long capacity = 0;
    struct dirent* host;
    while ((host = readdir(top)) != NULL) {
        if (host->d_name[0] == '.' || host->d_type != DT_DIR)
            continue;
        if (shared.count == capacity) {
            capacity = capacity ? capacity * 2 : 256;
            shared.names = realloc(shared.names, (size_t)capacity * sizeof *shared.names);
            if (shared.names == NULL)
                abort();
        }
        /* Copied because a later readdir may overwrite the entry. */
        shared.names[shared.count++] = strdup(host->d_name);
    }
    /* Zeroed memory starts each worker's own line count at 0. */
    struct Worker* workers = calloc((size_t)threads, sizeof *workers);
    if (workers == NULL)
        abort();
    for (int t = 0; t < threads; ++t) {
        workers[t].shared = &shared;
        pthread_create(&workers[t].thread, NULL, Work, &workers[t]);
    }
    long lines = 0;
    for (int t = 0; t < threads; ++t) {
        /* After the join the worker's count is final. Names and the directory stay until all are
           joined, since workers use both. */
        pthread_join(workers[t].thread, NULL);
        lines += workers[t].lines;
    }
    for (long i = 0; i < shared.count; ++i)
        free(shared.names[i]);
    free(shared.names);
    free(workers);
    closedir(top);
    return lines;
}
