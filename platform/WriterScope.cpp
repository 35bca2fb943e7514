#include "platform/WriterScope.h"

#include "platform/SystemLibrary.h"

namespace platform {
namespace {

thread_local WriterScope* t_innermost = nullptr;

} // namespace

WriterScope::WriterScope(std::string name) : m_name(std::move(name)), m_outer(t_innermost) {
    t_innermost = this;
}

WriterScope::~WriterScope() {
    t_innermost = m_outer;
}

std::string CurrentWriter() {
    return t_innermost ? t_innermost->m_name : ProgramName();
}

std::string ProgramName() {
    static const std::string name = [] {
        std::string path = ProgramPath();
        std::size_t cut = path.find_last_of("/\\");
        std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
        if (file.size() > 4 && file.ends_with(".exe"))
            file.resize(file.size() - 4);
        return file.empty() ? std::string("unknown program") : file;
    }();
    return name;
}

} // namespace platform
