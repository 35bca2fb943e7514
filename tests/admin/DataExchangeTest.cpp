// The data exchange of the page base: fields in and out, the platform's validation messages, and
// the focus on the field refused.

#include "admin/DataExchange.h"

#include "tests/admin/AdminTestSupport.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

namespace admin_test {
namespace {

using admin::DataExchange;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DataExchangeTest : public AdminTest {
protected:
    QWidget m_window;
    QLineEdit* m_first = new QLineEdit(&m_window);
    QLineEdit* m_second = new QLineEdit(&m_window);
    QCheckBox* m_box = new QCheckBox(&m_window);
};

TEST_F(DataExchangeTest, SettingsIntoControlsAndBack) {
    std::int32_t number = -12;
    std::string text = "Grüße";
    std::uint32_t checked = 7;
    DataExchange load(false);
    load.Int(m_first, number, -100, 100);
    load.Text(m_second, text);
    load.Check(m_box, checked);
    EXPECT_EQ(m_first->text(), "-12");
    EXPECT_EQ(m_second->text(), QString::fromUtf8("Grüße"));
    EXPECT_TRUE(m_box->isChecked());

    m_first->setText(" 99 ");
    DataExchange save(true);
    save.Int(m_first, number, -100, 100);
    save.Text(m_second, text);
    save.Check(m_box, checked);
    EXPECT_FALSE(save.Failed());
    EXPECT_EQ(number, 99);
    EXPECT_EQ(text, "Grüße");
    EXPECT_EQ(checked, 1u);
}

TEST_F(DataExchangeTest, RefusedValuesShowTheirMessageAndEndTheExchange) {
    struct Case {
        const char* text;
        int kind; // 0 signed 1..36276, 1 unsigned 1..32000, 2 byte
        const char* message;
    };
    const Case cases[] = {
        {"x", 0, "Please enter an integer."},
        {"0", 0, "Please enter an integer between 1 and 36276."},
        {"-1", 1, "Please enter a positive integer."},
        {"32001", 1, "Please enter an integer between 1 and 32000."},
        {"300", 2, "Please enter an integer between 0 and 255."},
        {"", 2, "Please enter an integer between 0 and 255."},
    };
    for (const auto& c : cases) {
        m_presenter.messages.clear();
        m_first->setText(QString::fromLatin1(c.text));
        m_second->setText("2");
        std::int32_t i = 5, after = 0;
        std::uint32_t u = 5;
        std::uint8_t b = 5;
        DataExchange dx(true);
        if (c.kind == 0)
            dx.Int(m_first, i, 1, 36276);
        else if (c.kind == 1)
            dx.UInt(m_first, u, 1, 32000);
        else
            dx.Byte(m_first, b);
        dx.Int(m_second, after, 0, 9);
        EXPECT_TRUE(dx.Failed()) << c.text;
        EXPECT_THAT(m_presenter.Texts(), ElementsAre(c.message)) << c.text;
        EXPECT_EQ(after, 0) << "the exchange ended at the refused field";
        EXPECT_EQ(m_first->selectedText(), m_first->text()) << c.text;
    }
}

TEST_F(DataExchangeTest, AValueOutOfRangeIsTakenBeforeItIsRefused) {
    m_first->setText("0");
    std::int32_t interval = 5;
    DataExchange dx(true);
    dx.Int(m_first, interval, 1, 36276);
    EXPECT_TRUE(dx.Failed());
    EXPECT_EQ(interval, 0);
}

} // namespace
} // namespace admin_test
