#pragma once
// Window element names as the maintenance functions build them: a channel's or an input's
// element from a numbered pattern ("label_ATune_Kp_CH%1"), and the catalogue row an "Actual"
// label shows.

#include "params/ParameterModel.h"

#include <QString>

namespace kelvix::maintenance {

inline QString numberedName(const char* pattern, int number)
{
    return QString::fromLatin1(pattern).arg(number);
}

inline int rowOfElement(const QString& elementName)
{
    return params::ParameterModel::seqOf(elementName.toStdString());
}

}  // namespace kelvix::maintenance
