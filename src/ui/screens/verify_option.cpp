// The read-back option's checkbox and its result line.
#include "ui/screens/verify_option.h"

#include <QCheckBox>

#include "ui/kit/palette.h"
#include "ui/kit/themed.h"
#include "ui/screens/screen_widgets.h"

namespace velmora {

QCheckBox* verify_checkbox(QWidget* parent, bool checked) {
    auto* box = new QCheckBox(QStringLiteral("Nach dem Schreiben prüfen (empfohlen)"), parent);
    box->setObjectName(QStringLiteral("verify_check"));
    box->setChecked(checked);
    box->setFont(ui_font(13));
    box->setFocusPolicy(Qt::StrongFocus);
    box->setAccessibleDescription(
        QStringLiteral("Liest das Geschriebene am Zwischenspeicher vorbei zurück und vergleicht "
                       "es; dauert etwa so lange wie das Schreiben."));
    Themed::apply(box, [] {
        return QString("QCheckBox { background: transparent; color: %1; }").arg(css(TEXT));
    });
    return box;
}

QString verify_summary(bool verified) {
    return verified ? QStringLiteral("Überprüft ✓") : QStringLiteral("nicht geprüft");
}

}  // namespace velmora
