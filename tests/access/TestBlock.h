#pragma once
// A script host's variable block for tests: fixed-width tables, sentinel-filled so that a test can
// tell what was written and where.

#include "access/InstallerVariableBlock.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace hlp_test {

class TestBlock {
public:
    static constexpr char kSentinel = '\x7E';

    explicit TestBlock(std::uint32_t maxVariables = 64, std::uint32_t nameWidth = 32, std::uint32_t valueWidth = 16384)
        : m_names(std::size_t{maxVariables} * nameWidth, kSentinel),
          m_values(std::size_t{maxVariables} * valueWidth, kSentinel) {
        m_block.maxVariables = maxVariables;
        m_block.nameSlotWidth = nameWidth;
        m_block.valueSlotWidth = valueWidth;
        m_block.nameTable = m_names.data();
        m_block.valueTable = m_values.data();
    }
    TestBlock(std::initializer_list<std::pair<std::string, std::string>> variables) : TestBlock() {
        for (const auto& [keyword, value] : variables)
            Add("%" + keyword + "%", value);
    }

    /// Appends a slot holding `name` exactly as given (no percent signs added).
    void Add(const std::string& name, const std::string& value) {
        std::uint32_t i = m_block.variableCount++;
        std::memcpy(NameSlot(i), name.c_str(), std::min<std::size_t>(name.size() + 1, m_block.nameSlotWidth));
        std::memcpy(ValueSlot(i), value.c_str(), std::min<std::size_t>(value.size() + 1, m_block.valueSlotWidth));
    }

    /// The value of `%keyword%` in the lowest slot, or "<missing>".
    std::string Value(const std::string& keyword) const {
        std::string name = "%" + keyword + "%";
        for (std::uint32_t i = 0; i < m_block.variableCount; ++i) {
            if (NameAt(i) == name)
                return ValueAt(i);
        }
        return "<missing>";
    }
    /// The keywords of the slots in use, in order, without percent signs.
    std::vector<std::string> Keywords() const {
        std::vector<std::string> out;
        for (std::uint32_t i = 0; i < m_block.variableCount; ++i) {
            std::string n = NameAt(i);
            out.push_back(n.size() >= 2 ? n.substr(1, n.size() - 2) : n);
        }
        return out;
    }
    std::string NameAt(std::uint32_t i) const {
        const char* p = m_names.data() + std::size_t{i} * m_block.nameSlotWidth;
        return std::string(p, strnlen(p, m_block.nameSlotWidth));
    }
    std::string ValueAt(std::uint32_t i) const {
        const char* p = m_values.data() + std::size_t{i} * m_block.valueSlotWidth;
        return std::string(p, strnlen(p, m_block.valueSlotWidth));
    }
    char* NameSlot(std::uint32_t i) { return m_names.data() + std::size_t{i} * m_block.nameSlotWidth; }
    char* ValueSlot(std::uint32_t i) { return m_values.data() + std::size_t{i} * m_block.valueSlotWidth; }
    const std::vector<char>& Names() const { return m_names; }
    const std::vector<char>& Values() const { return m_values; }

    hlp::InstallerVariableBlock* Get() { return &m_block; }
    std::uint32_t Count() const { return m_block.variableCount; }

private:
    std::vector<char> m_names;
    std::vector<char> m_values;
    hlp::InstallerVariableBlock m_block{};
};

} // namespace hlp_test
