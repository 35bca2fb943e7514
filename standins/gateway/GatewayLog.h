#pragma once
// The development gateway's log: one line per event, "YYYY-MM-DD HH:MM:SS [pid] text", appended to
// the file "gateway.log" in the folder of the settings store it reads (so each isolated
// installation has its own).

#include <cstdio>
#include <string>
#include <string_view>

namespace gateway {

/// "gateway.log" beside the settings store at `storePath`.
std::string GatewayLogPath(const std::string& storePath);

class GatewayLog {
public:
    /// Opens `path` for appending; when it cannot, lines go to stderr.
    explicit GatewayLog(const std::string& path);
    GatewayLog(const GatewayLog&) = delete;
    GatewayLog& operator=(const GatewayLog&) = delete;
    ~GatewayLog();

    void Write(std::string_view text);
    bool IsOpen() const { return m_file != nullptr; }

private:
    std::FILE* m_file = nullptr;
};

} // namespace gateway
