// Qt's own dialogs speak the user's language once its translation is installed.
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QtTest>

#include "ui/QtTranslations.h"

using namespace zk;

// Runs InstallQtTranslations against Qt's own widgets: file and font dialogs created after a
// Japanese install must show Japanese labels, and a locale it cannot serve must give false.
class TranslationsTest : public QObject {
  Q_OBJECT

 private slots:
  void standardDialogsInJapanese() {
    // Taken before any install, this proves that the Japanese seen below comes from the call.
    const QString english = QCoreApplication::translate("QFileDialog", "File &name:");
    QCOMPARE(english, QStringLiteral("File &name:"));
    QVERIFY(InstallQtTranslations(QLocale(QLocale::Japanese, QLocale::Japan)));
    // Repeating the install for the same locale must succeed too.
    QVERIFY(InstallQtTranslations(QLocale(QLocale::Japanese, QLocale::Japan)));

    QFileDialog files(nullptr, QStringLiteral("t"));
    // Only Qt's own dialog has child labels to search; a native one has none.
    files.setOption(QFileDialog::DontUseNativeDialog);
    auto* fileName = files.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    QVERIFY(fileName);
    QVERIFY2(fileName->text().contains(QStringLiteral("ファイル名")), qPrintable(fileName->text()));

    QFontDialog fonts;
    fonts.setOption(QFontDialog::DontUseNativeDialog);
    bool styleInJapanese = false;
    for (QLabel* label : fonts.findChildren<QLabel*>())
      styleInJapanese |= label->text().contains(QStringLiteral("スタイル"));
    QVERIFY(styleInJapanese);
  }

  void unknownLanguageChangesNothing() {
    QVERIFY(!InstallQtTranslations(QLocale(QLocale::Zulu, QLocale::SouthAfrica)));
  }
};

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
