// One field's INI key: export of the shown value, import into the input widget, and the
// serial-number comparison that guards the import of the calibration block.

#include "params/BindingEngine.h"

namespace kelvix::params {

void BindingEngine::IniFile(WalkMode Mode, const QString& Group, const QString& KeyName, const QString& Default,
                            ui::Element* ValRead, ui::Element* ValSave)
{
    if (!ini_)
        return;
    const bool displayText = Group == QLatin1String("BIG_PAR");

    if (Mode == WalkMode::IniExport) {
        if (!ValRead)
            return;
        QString value = ValRead->text();
        // Numbers go to the file in the invariant format; drop-down texts and display texts as shown.
        if (!displayText && !(ValSave && ValSave->kind() == ui::Kind::ComboBox)) {
            if (const auto v = format_.parseDouble(value))
                value = NumberFormat::invariantGeneral(*v, Width::Double);
        }
        ini_->write(Group, KeyName, value);
        return;
    }

    if (Mode != WalkMode::IniImport || !ValSave)
        return;
    const QString value = ini_->read(Group, KeyName).value_or(Default);
    if (value.isEmpty())
        return;
    if (displayText) {
        ValSave->setText(value);
    } else if (ValSave->kind() == ui::Kind::ComboBox) {
        ValSave->selectText(value);
    } else if (const auto v = NumberFormat::parseInvariant(value)) {
        ValSave->setText(format_.general(*v, Width::Double));
    }
}

bool BindingEngine::IsSerialNumberEqual() const
{
    if (!ini_)
        return false;
    const QString stored = ini_->read(QStringLiteral("SRV_PAR"), QStringLiteral("labelM_PAR_VER_HW_SERNR"))
                               .value_or(QStringLiteral("---"));
    const auto fromFile = NumberFormat::parseInvariantInt32(stored);
    const auto fromDevice = format_.parseInt32(serialNumber_.text());
    return fromFile && fromDevice && *fromFile == *fromDevice;
}

}  // namespace kelvix::params
