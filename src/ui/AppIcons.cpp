/*
 * Builds the program's icons from PNGs in the resource tree, one file per size under
 * :/icons/<size>x<size>/<context>/<name>.png.
 */
#include "ui/AppIcons.h"

namespace sorvane::ui {
namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QIcon IconFromTheTree(const QString& context, const QString& name) {
  QIcon icon;
  for (int size : kSizes)
    icon.addFile(QString(":/icons/%1x%1/%2/%3.png").arg(size).arg(context, name), QSize(size, size));
  return icon;
}

}  // namespace

QIcon ApplicationIcon() { return IconFromTheTree("apps", "org.sorvane.Voravovi"); }

QIcon NewMailIcon() { return IconFromTheTree("status", "org.sorvane.Voravovi-new-mail"); }

}  // namespace sorvane::ui
