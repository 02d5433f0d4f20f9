#include "Platform/FileNameOrder.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Restores the default locale a case changed.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    QLocale m_saved;
};

} // namespace

TEST(FileNameOrder, NamesSortByDigitValueWithoutRegardToCaseAndEqualNamesKeepTheirOrder) {
    struct Case {
        const char* name;
        QStringList paths;
        QStringList sorted;
    };
    const std::vector<Case> cases{
        {"digit runs by value, letters without case",
         {"/m/Reel 10.mov", "/m/reel 2.mov", "/m/Reel 1.mp4"},
         {"/m/Reel 1.mp4", "/m/reel 2.mov", "/m/Reel 10.mov"}},
        {"leading zeros and longer runs",
         {"/m/ep100.mov", "/m/ep9.mov", "/m/ep010.mov"},
         {"/m/ep9.mov", "/m/ep010.mov", "/m/ep100.mov"}},
        {"case alone decides nothing",
         {"/m/b.mov", "/m/A.mov", "/m/a.mov", "/m/B.mov"},
         {"/m/A.mov", "/m/a.mov", "/m/b.mov", "/m/B.mov"}},
        // Only the file name counts, never the folder.
        {"folders",
         {"/a/z.mov", "/z/a.mov", "/b/z.mov", "/y/a.mov"},
         {"/z/a.mov", "/y/a.mov", "/a/z.mov", "/b/z.mov"}},
        {"empty", {}, {}},
    };
    // The file manager's order must not depend on the locale the program runs under; "C" is
    // what a session without a language setting gives.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia),
                                  QLocale(QLocale::English, QLocale::UnitedStates)}) {
        DefaultLocale scoped(locale);
        for (const Case& c : cases) {
            QStringList paths = c.paths;
            FileNameOrder::sort(paths);
            EXPECT_EQ(paths.join(" | ").toStdString(), c.sorted.join(" | ").toStdString())
                << c.name << " in " << locale.name().toStdString();
        }
    }
}
