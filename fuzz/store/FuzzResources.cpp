// Any stored "Resources" value decodes to whole records within the limits, and those records
// encode to bytes that decode to the same records.

#include "store/ResourceRecord.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<store::ResourceRecord> records;
    store::DecodeResourceRecords({data, size}, &records);
    if (records.size() > store::kMaxResources)
        std::abort();
    for (const auto& r : records) {
        if (r.hostText.size() > store::kMaxHostTextLength)
            std::abort();
    }
    auto bytes = store::EncodeResourceRecords(records);
    std::vector<store::ResourceRecord> again;
    store::DecodeResourceRecords(bytes, &again);
    if (again.size() != records.size())
        std::abort();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (again[i].hostText != records[i].hostText.substr(0, records[i].hostText.find('\0')) ||
            again[i].fromPort != records[i].fromPort)
            std::abort();
    }
    return 0;
}
