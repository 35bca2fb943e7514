// The test store on Linux: an SQLite file of the test's folder, made by the first connection.

#include "tests/common/TableSupport.h"

namespace testing_support {

ScratchStore::ScratchStore(const TempDir& folder) : m_location(folder.File("registry.db")) {}

ScratchStore::~ScratchStore() = default;

std::unique_ptr<platform::Registry> ScratchStore::Open(std::string* error) const {
    return platform::OpenSqliteRegistry(m_location, error);
}

bool RunningUnderWine() {
    return false;
}

} // namespace testing_support
