// Translates every text of the application's context to «text», so that a
// test sees which texts were looked up and which are shown as they are.
// Installed for its lifetime.
#pragma once

#include <QByteArrayView>
#include <QCoreApplication>
#include <QTranslator>

#include "app/shell/localized.h"

namespace ferrow::app::testing {

class MarkingTranslator final : public QTranslator {
 public:
  MarkingTranslator() { QCoreApplication::installTranslator(this); }
  ~MarkingTranslator() override { QCoreApplication::removeTranslator(this); }
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (QByteArrayView(context) != kTranslationContext) return {};
    return QStringLiteral("«%1»").arg(QString::fromUtf8(source));
  }
};

}  // namespace ferrow::app::testing
