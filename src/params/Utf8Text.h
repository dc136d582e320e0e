#pragma once
// The catalogue's texts are UTF-8 string views; the window, files and replies take QString.

#include <QString>

#include <string_view>

namespace kelvix::params {

inline QString fromUtf8View(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kelvix::params
