#pragma once
// How the stand-ins compare module names: as the session server's look-ups
// compare what the console hands them (GetServerPortFromModuleName,
// GetServerIPFromModuleName), without regard to case or outer blanks, so
// "GL01", "gl01" and "GL01 " name one module. Both stand-ins read the
// servers of their shared configuration with it.

#include <QString>

namespace zol::hub {

bool SameModuleName(const QString& a, const QString& b);

// Why servers `first` and `second` (counted from 1) of a configuration are
// one: "servers 1 and 2 <what> GL01", followed by both texts as written
// when they differ in case or blanks.
QString RepeatedModuleText(int first, int second, const QString& what, const QString& a, const QString& b);

}  // namespace zol::hub
