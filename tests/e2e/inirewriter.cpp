// Test helper: rewrites the TOP key of a settings file over and over through the program's own
// writeIniString, counting up from a start value, and prints each value once the file holds it.
// It runs until it is killed; the fault tests kill it at random moments.
//
//   ravivar_test_inirewriter <settings file> <first value>

#include "core/context.h"
#include "core/textops.h"
#include "settings/settings.h"
#include "support/scripteddialogs.h"

#include <QCoreApplication>
#include <cstdio>

using namespace ravivar;

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    const std::unique_ptr<Context> owned = scriptedContext();
    Context &ctx = *owned;
    ctx.settingsOwner().setPath(args.at(1));
    for (qint64 n = args.at(2).toLongLong();; ++n) {
        if (!ravivar::writeIniString(ctx, u"POSITION"_s, u"TOP"_s, ravivar::numberText(double(n))))
            return 1;
        std::printf("%lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}
