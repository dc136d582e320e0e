// One row's INI key: export of the device value, import into the staged value, and the
// serial-number comparison that guards the import of the calibration block.

#include "binding/BindingEngine.h"
#include "params/Utf8Text.h"

namespace kelvix::params {

namespace {

const QString kSrvPar = QStringLiteral("SRV_PAR");
const QString kBigPar = QStringLiteral("BIG_PAR");

}  // namespace

void BindingEngine::IniFile(WalkMode Mode, const CatalogueRow& row)
{
    if (!ini_)
        return;
    const QString& section = row.isText() ? kBigPar : kSrvPar;
    const QString key = fromUtf8View(row.valueLabel);

    if (Mode == WalkMode::IniExport) {
        // The value as shown: numbers go to the file in the invariant format (with the decimals
        // shown), drop-down and display texts as they are; a value never read as its stand-in text.
        QString value = model_[row.seq].device.text;
        if (row.isNumeric()) {
            if (const auto v = format_.parseDouble(value))
                value = NumberFormat::invariantGeneral(*v, Width::Double);
        }
        ini_->write(section, key, value);
        return;
    }

    if (Mode != WalkMode::IniImport || row.displayOnly())
        return;
    const QString value = ini_->read(section, key).value_or(QString());
    if (value.isEmpty())
        return;
    if (row.isText()) {
        model_.stage(row.seq, value);
    } else if (row.isDropDown()) {
        static_cast<void>(model_.stageEntryText(row.seq, value));
    } else if (const auto v = NumberFormat::parseInvariant(value)) {
        model_.stage(row.seq, format_.general(*v, Width::Double));
    }
}

bool BindingEngine::IsSerialNumberEqual() const
{
    if (!ini_ || !serialNumberSeq_)
        return false;
    const QString stored =
        ini_->read(kSrvPar, QStringLiteral("labelM_PAR_VER_HW_SERNR")).value_or(QStringLiteral("---"));
    const auto fromFile = NumberFormat::parseInvariantInt32(stored);
    const auto fromDevice = format_.parseInt32(model_[*serialNumberSeq_].device.text);
    return fromFile && fromDevice && *fromFile == *fromDevice;
}

}  // namespace kelvix::params
