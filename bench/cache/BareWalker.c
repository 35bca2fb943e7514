/* The floor for a refresh on this machine: the least a walk of the store can do. It lists the
 * root's directories and each one's files, opens every file and reads its first line, and does
 * nothing else (no sorting, no index, no messages). */

#include "bench/cache/BareWalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

long BareWalk(const char* root) {
    char buffer[1024];
    long lines = 0;
    DIR* top = opendir(root);
    if (top == NULL)
        return -1;
    struct dirent* host;
    while ((host = readdir(top)) != NULL) {
        if (host->d_name[0] == '.' || host->d_type != DT_DIR)
            continue;
        int hostFd = openat(dirfd(top), host->d_name, O_RDONLY | O_DIRECTORY);
        DIR* dir = hostFd >= 0 ? fdopendir(hostFd) : NULL;
        if (dir == NULL)
            continue;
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
        closedir(dir);
    }
    closedir(top);
    return lines;
}
