/*
 * Builds the About box in code from the dialog template and runs it modally. The dialog font is
 * chosen first, since DialogUnits derives from it the pixel place of each control. Both ways of
 * closing end in done(), whose code exec() returns to the caller of ShowAboutBox.
 */
#include "plugin/server/about_box.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "plugin/server/dialog_units.h"
#include "plugin/server/program_icon_image.h"

namespace server {

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class AboutBox final : public QDialog {
public:
    explicit AboutBox(QWidget* owner) : QDialog(owner) {
        setWindowTitle(Text(plugin::kAboutCaption));
        // Replaces the whole set of flags, so Qt::Dialog has to be repeated to keep this a dialog
        // window.
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
        QFont dialogFont = font();
        dialogFont.setPointSize(plugin::kDialogFontPoints);
        setFont(dialogFont);
        const DialogUnits units(dialogFont);
        // With base units of 6 by 13 pixels, 187 x 102 units become (187 * 6 + 2) / 4 = 281 by
        // (102 * 13 + 4) / 8 = 166 pixels.
        setFixedSize(units.Size(plugin::kAboutDialog));

        (new QGroupBox(this))->setGeometry(units.Rect(plugin::kAboutGroupBox));
        auto* icon = new QLabel(this);
        icon->setGeometry(units.Rect(plugin::kAboutIcon));
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(ProgramIconPixmap(32));
        auto* text = new QLabel(Text(plugin::kAboutHeading) + "\n\n" + Text(plugin::kAboutDetails) + " " +
                                    Text(plugin::kProgramVersion),
                                this);
        text->setGeometry(units.Rect(plugin::kAboutText));
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        text->setWordWrap(true);
        auto* ok = new QPushButton(Text(plugin::kOkText), this);
        ok->setGeometry(units.Rect(plugin::kAboutOkButton));
        // Makes Enter press OK.
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, [this] { done(plugin::kIdOk); });
    }

    // Escape and the close box.
    void reject() override { done(plugin::kIdCancel); }
};

}  // namespace

int ShowAboutBox(QWidget* owner) {
    AboutBox box(owner);
    return box.exec();
}

}  // namespace server
