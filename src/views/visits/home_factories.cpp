/*
 * Tests each factory the home screen cannot do without and collects the names of the empty ones in
 * declaration order; prepareNoteView is not tested, since it may be empty.
 */
#include "views/visits/home_factories.h"

QStringList HomeFactories::missing() const {
    QStringList out;
    const auto check = [&out](bool set, const char *name) {
        if (!set)
            out.append(QString::fromLatin1(name));
    };
    check(bool(appBar), "appBar");
    check(bool(listColumn), "listColumn");
    check(bool(listBloc), "listBloc");
    check(bool(visitPanel), "visitPanel");
    check(bool(noteView), "noteView");
    check(bool(appointmentForm), "appointmentForm");
    check(bool(chatPanel), "chatPanel");
    return out;
}
