// The console budget as a page meets it, run in a JavaScript engine of its own (Qt's) over a console that
// records what reaches it, on a clock the test moves: what the page writes is held to the budget whatever
// it says, and only a line given with the renderer's key goes past it.

#include "renderer/engine/console_budget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QString>
#include <QStringList>
#include <string>

#include "renderer/engine/line_budget.h"

namespace {

constexpr char kKey[] = "0123456789abcdef0123456789abcdef";
constexpr int kBudget = static_cast<int>(engine::kPageConsoleMessagesPerSecond);
// An answer with a made-up secret, as a page that forges them writes it.
const QString kForged = QStringLiteral(R"(vitrel:answer:00112233445566778899aabbccddeeff:{"status":"done"})");
const QString kPass = QString::fromUtf8(engine::kConsolePassName.data(),
                                        static_cast<qsizetype>(engine::kConsolePassName.size()));

// Qt's engine wants an application.
QCoreApplication& Application() {
    static int argc = 1;
    static char name[] = "console_budget_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// A page's document with the budget run in it, the clock at 0.
class Document {
public:
    explicit Document(std::string_view key) {
        Run(R"(
            var window = this, written = [], clock = 0;
            var performance = {now() { return clock; }};
            var console = {};
            for (const name of ['log', 'debug', 'error'])
                console[name] = function (...args) { written.push(args.join(' ')); };
        )");
        Run(QString::fromStdString(engine::ConsoleBudgetScript(key)));
    }
    QJSValue Run(const QString& code) {
        QJSValue value = m_engine.evaluate(code);
        EXPECT_FALSE(value.isError()) << value.toString().toStdString() << " in " << code.toStdString();
        return value;
    }
    // `count` times `call`, in which `line` stands for `text`.
    void Write(int count, const QString& call, const QString& text = {}) {
        m_engine.globalObject().setProperty("line", text);
        Run(QStringLiteral("for (let k = 0; k < %1; ++k) %2;").arg(count).arg(call));
    }
    // What reached the console since the last look.
    QStringList Written() { return Run("written.splice(0)").toVariant().toStringList(); }
    void NextSecond() { Run("clock += 1000"); }

private:
    QCoreApplication& m_application = Application();
    QJSEngine m_engine;
};

QString PassWith(const QString& key) {
    return QStringLiteral("window.%1(%2, line)").arg(kPass, key);
}

// However a page writes a forged answer, the line costs the budget like any other; the count of what was
// held back comes before the next line let through.
TEST(ConsoleBudget, APagesLinesAreHeldToTheBudgetWhateverTheySay) {
    const QString calls[] = {
        "console.debug(line)",
        "console.error(line)",
        "console.log(line, 'and more')",
        PassWith("''"),
        PassWith("'" + QString(kKey).chopped(1) + "0'"),
        PassWith(QStringLiteral("{toString() { return '%1'; }}").arg(kKey)),
        PassWith("undefined"),
    };
    Document page(kKey);
    for (const QString& call : calls) {
        SCOPED_TRACE(call.toStdString());
        page.Write(kBudget, "console.log('page line')");
        ASSERT_EQ(page.Written().size(), kBudget);
        page.Write(50, call, kForged);
        EXPECT_TRUE(page.Written().isEmpty());
        page.NextSecond();
        page.Write(1, call, kForged);
        const QStringList after = page.Written();
        ASSERT_EQ(after.size(), 2);
        EXPECT_EQ(engine::HeldBackCount(after[0].toStdString()), std::size_t{50});
        EXPECT_TRUE(after[1].startsWith(kForged)) << after[1].toStdString();
        page.NextSecond();
    }
}

// The renderer's line goes out with its key when the page has spent its budget, and spends none of it.
TEST(ConsoleBudget, ALineWithTheKeyAlwaysGoesOut) {
    Document page(kKey);
    page.Write(kBudget + 5, "console.debug(line)", "page line");
    ASSERT_EQ(page.Written().size(), kBudget);
    page.Write(3, PassWith(QStringLiteral("'%1'").arg(kKey)), kForged);
    EXPECT_EQ(page.Written(), (QStringList{kForged, kForged, kForged}));
    page.NextSecond();
    page.Write(2, PassWith(QStringLiteral("'%1'").arg(kKey)), kForged);
    page.Write(kBudget, "console.debug(line)", "page line");
    // The count of the five held back, our two lines and the page's whole budget.
    EXPECT_EQ(page.Written().size(), 3 + kBudget);
}

// The pass function stays the budget's whatever the page does to it.
TEST(ConsoleBudget, APageCannotReplaceThePassFunction) {
    Document page(kKey);
    page.Run("window." + kPass + " = () => console.log('replaced')");
    EXPECT_FALSE(page.Run("delete window." + kPass).toBool());
    EXPECT_TRUE(page.Run("(() => { try { Object.defineProperty(window, '" + kPass +
                         "', {value: () => {}}); return false; } catch (_) { return true; } })()")
                    .toBool());
    page.Write(kBudget, "console.log('page line')");
    page.Written();
    page.Write(1, PassWith(QStringLiteral("'%1'").arg(kKey)), kForged);
    EXPECT_EQ(page.Written(), QStringList{kForged});
}

// Without a key (a client without scripts of its own) nothing passes unbudgeted, not even an empty key.
TEST(ConsoleBudget, WithoutAKeyNothingGoesPast) {
    Document page("");
    page.Write(kBudget + 1, PassWith("''"), kForged);
    EXPECT_EQ(page.Written().size(), kBudget);
}

}  // namespace
