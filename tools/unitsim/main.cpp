#include "unitsim.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    UnitSim sim;
    if (!sim.start())
        return 1;
    return app.exec();
}
