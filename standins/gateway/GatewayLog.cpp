/*
 * Works out where the gateway's log belongs and appends stamped lines to it. Write chooses between
 * the opened stream and stderr on each call, so a log that could not be opened still loses no line
 * to a null stream.
 */
#include "standins/gateway/GatewayLog.h"

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace gateway {

std::string GatewayLogPath(const std::string& storePath) {
    std::size_t slash = storePath.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : storePath.substr(0, slash);
    // A store at "/reg" leaves an empty folder and gives "/gateway.log"; "a/reg" gives
    // "a/gateway.log".
    return (dir.empty() ? std::string("/") : dir + "/") + "gateway.log";
}

GatewayLog::GatewayLog(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        m_file = ::fdopen(fd, "a");
        if (!m_file)
            ::close(fd);
    }
}

GatewayLog::~GatewayLog() {
    if (m_file)
        std::fclose(m_file);
}

void GatewayLog::Write(std::string_view text) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::FILE* out = m_file ? m_file : stderr;
    std::fprintf(out, "%s [%d] %.*s\n", stamp, static_cast<int>(::getpid()), static_cast<int>(text.size()),
                 text.data());
    std::fflush(out);
}

} // namespace gateway
