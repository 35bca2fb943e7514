// The data exchange of the page base: fields in and out, the platform's validation messages, and
// the focus on the field refused.

#include "admin/DataExchange.h"

#include "tests/admin/AdminTestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

namespace admin_test {
namespace {

using admin::DataExchange;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// Types text key by key, each key carrying one character, as a keyboard layout or input method
/// delivers characters that have no key of their own.
void Type(QWidget* widget, const char* utf8) {
    for (char32_t c : QString::fromUtf8(utf8).toUcs4())
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
}

class DataExchangeTest : public AdminTest {
protected:
    QWidget m_window;
    QLineEdit* m_first = new QLineEdit(&m_window);
    QLineEdit* m_second = new QLineEdit(&m_window);
    QCheckBox* m_box = new QCheckBox(&m_window);
};

TEST_F(DataExchangeTest, SettingsIntoControlsAndBack) {
    std::int32_t number = -12;
    std::string text = "Gr\xFC\xDF"
                       "e"; // stored text is Windows-1252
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
    EXPECT_EQ(text, "Gr\xFC\xDF"
                    "e");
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

// A stored Windows-1252 value shows as the text it is, typing adds to it, and what comes back is
// Windows-1252 again.
TEST_F(DataExchangeTest, TextFieldsShowAndTakeStoredWindows1252) {
    std::string text = "caf\xE9 \x80 \x9C";
    DataExchange(false).Text(m_first, text);
    EXPECT_EQ(m_first->text(), QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xC5\x93")); // "café € œ"

    m_first->setFocus();
    m_first->end(false);
    Type(m_first, " \xC3\xBC\xE2\x84\xA2"); // " ü™"
    DataExchange save(true);
    save.Text(m_first, text);
    EXPECT_FALSE(save.Failed());
    EXPECT_EQ(text, "caf\xE9 \x80 \x9C \xFC\x99");
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
}

// A typed character that Windows-1252 cannot hold is refused by its number and selected; the
// value keeps what it held.
TEST_F(DataExchangeTest, ACharacterTheStoreCannotHoldIsRefusedAndSelected) {
    m_first->setFocus();
    Type(m_first, "a\xCE\xA9\xF0\x9F\x98\x80");
    m_second->setText("keep");
    std::string text = "old", after = "before";
    DataExchange dx(true);
    dx.Text(m_first, text);
    dx.Text(m_second, after);
    EXPECT_TRUE(dx.Failed());
    EXPECT_EQ(text, "old");
    EXPECT_EQ(after, "before") << "the exchange ended at the refused field";
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("The character U+03A9 cannot be stored: the settings hold "
                                                 "Windows-1252 (Western European) text."));
    EXPECT_EQ(m_first->selectedText(), QString::fromUtf8("\xCE\xA9"));

    m_presenter.messages.clear();
    m_first->setText(QString::fromUtf8("ok \xF0\x9F\x98\x80")); // a character beyond 16 bits
    DataExchange again(true);
    again.Text(m_first, text);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("The character U+1F600 cannot be stored: the settings hold "
                                                 "Windows-1252 (Western European) text."));
    EXPECT_EQ(m_first->selectionStart(), 3);
    EXPECT_EQ(m_first->selectedText().size(), 2);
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
