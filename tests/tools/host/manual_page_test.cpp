// The manual pages as a person reads them with man: options as items of
// their own, every option and exit code that --help names, the variables
// file and examples, and nothing of the build tree.
#include "tests/tools/host/host_fixture.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

namespace host_test {
namespace {

struct PageCase {
    const char *label;
    const char *program;
    const char *page;
    QStringList sections;  // headings the page must have
};

void PrintTo(const PageCase &c, std::ostream *out) { *out << c.label; }

struct Rendered {
    bool ok = false;
    QString text;
    QString warnings;
};

// The page as man shows it at 80 columns, without the overstrikes of bold.
Rendered Render(const QString &page) {
    QProcess man;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MANWIDTH", "80");
    environment.insert("MAN_KEEP_FORMATTING", "");
    man.setProcessEnvironment(environment);
    man.start("man", {"--warnings=all", "-l", page});
    Rendered rendered;
    rendered.ok = man.waitForFinished(kWaitMs) && man.exitCode() == 0;
    rendered.text = QString::fromUtf8(man.readAllStandardOutput()).remove(QRegularExpression(".\b"));
    rendered.warnings = QString::fromUtf8(man.readAllStandardError());
    return rendered;
}

QString HelpOf(const char *program) {
    QProcess process;
    process.start(program, {"--help"});
    process.waitForFinished(kWaitMs);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The long options that --help names; Qt's own --help-all is not the program's.
QSet<QString> LongOptions(const QString &help) {
    QSet<QString> options;
    static const QRegularExpression option("(?<![\\w-])--[a-z][a-z0-9-]*");
    for (auto it = option.globalMatch(help); it.hasNext();) options << it.next().captured(0);
    options.remove("--help-all");
    return options;
}

// The exit codes that --help lists after "exit codes:", up to the paragraph's end.
QSet<int> ExitCodes(const QString &help) {
    const QString list = help.mid(help.indexOf("xit codes:")).section("\n\n", 0, 0);
    QSet<int> codes;
    static const QRegularExpression code("(?:: |, |\\n\\s+)(\\d+) [a-z]");
    for (auto it = code.globalMatch(list); it.hasNext();) codes << it.next().captured(1).toInt();
    return codes;
}

class ManualPage : public HostTest, public testing::WithParamInterface<PageCase> {};

TEST_P(ManualPage, ReadsAsAPageOfItsOwn) {
    const PageCase &page = GetParam();
    if (QStandardPaths::findExecutable("man").isEmpty()) GTEST_SKIP() << "man is not installed";
    ASSERT_TRUE(QFileInfo::exists(page.page)) << page.page;
    const Rendered rendered = Render(page.page);
    ASSERT_TRUE(rendered.ok) << rendered.warnings.toStdString();
    EXPECT_TRUE(rendered.warnings.isEmpty()) << rendered.warnings.toStdString();
    const QString &text = rendered.text;
    for (const QString &section : page.sections)
        EXPECT_TRUE(QRegularExpression("^" + section + "$", QRegularExpression::MultilineOption)
                        .match(text)
                        .hasMatch())
            << "no section " << section.toStdString();
    // Nothing of the tree it was built in: an installed page names no build directory.
    EXPECT_FALSE(text.contains(QFileInfo(VELMORA_LIBRARY_PATH).absolutePath())) << text.toStdString();
    const QString help = HelpOf(page.program);
    // Each option an item: its name first on a line of its own indentation.
    for (const QString &option : LongOptions(help)) {
        const QRegularExpression item("^ {7}(-\\w, )?" + QRegularExpression::escape(option) + "\\b",
                                      QRegularExpression::MultilineOption);
        EXPECT_TRUE(item.match(text).hasMatch()) << option.toStdString() << " is not an item of the page";
    }
    QSet<int> listed;
    const QString status = text.section("\nEXIT STATUS\n", 1).section(QRegularExpression("\\n[A-Z]"), 0, 0);
    static const QRegularExpression code("^ {7}(\\d+) +\\S", QRegularExpression::MultilineOption);
    for (auto it = code.globalMatch(status); it.hasNext();) listed << it.next().captured(1).toInt();
    EXPECT_FALSE(ExitCodes(help).isEmpty()) << help.toStdString();
    EXPECT_EQ(listed, ExitCodes(help)) << status.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Programs, ManualPage,
                         testing::Values(PageCase{"Host",
                                                  VELMORA_HOST_PATH,
                                                  VELMORA_HOST_MAN_PAGE,
                                                  {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                                                   "VARIABLES FILE", "EXIT STATUS", "EXAMPLES"}},
                                         PageCase{"Simulator",
                                                  VELMORA_PLCSIM_PATH,
                                                  VELMORA_PLCSIM_MAN_PAGE,
                                                  {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                                                   "EXIT STATUS", "EXAMPLES"}}),
                         [](const testing::TestParamInfo<PageCase> &info) { return info.param.label; });

}  // namespace
}  // namespace host_test
