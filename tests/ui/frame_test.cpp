// Frame window: the page manager's front/behind rules, "close" and "alone", the
// backdrop, menu merging, start-up settings and the close sequence.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QEnterEvent>
#include <QLineEdit>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "support/ScriptedMessages.h"
#include "ui/ChildPage.h"
#include "ui/ExtensionSetDialog.h"
#include "ui/HelpWindow.h"
#include "ui/LookViewer.h"
#include "ui/MainFrame.h"
#include "ui/ProgressBox.h"

using namespace zk;

namespace {

// What the fake pages did, one line each ("close P2Form", "query P4Form -> no").
std::vector<std::string> g_events;
// Per page name: whether its close query agrees.
std::map<QString, bool> g_agree;
// Per page name: the caption a new page takes.
std::map<QString, QString> g_caption;

class FakePage : public ChildPage {
 public:
  FakePage(ProgramState& state, QWidget* parent, QString name)
      : ChildPage(state, parent), name_(std::move(name)) {
    setWindowTitle(g_caption[name_]);
    fileMenu_ = new QMenu(QStringLiteral("ﾌｧｲﾙ (&F)    "), this);
    editMenu_ = new QMenu(QStringLiteral("編集(&E)"), this);
  }
  QString PageName() const override { return name_; }
  bool PageCloseQuery() override {
    bool agree = g_agree.count(name_) ? g_agree[name_] : true;
    g_events.push_back("query " + name_.toStdString() + (agree ? " -> yes" : " -> no"));
    return agree;
  }
  void PageClose() override {
    g_events.push_back("close " + name_.toStdString());
    // As the real pages write their settings and report a failed write.
    try {
      SettingsFile(State().SettingsPath).WriteString("P2", "Closed", name_.toStdString());
    } catch (const std::exception& e) {
      State().Messages->Message(e.what());
    }
  }
  QList<PageMenu> PageMenus() const override {
    if (name_ != QLatin1String("P4Form")) return {};
    return {{fileMenu_, 0}, {editMenu_, 2}};
  }

 private:
  QString name_;
  QMenu* fileMenu_;
  QMenu* editMenu_;
};

void RegisterFakePages() {
  for (const char* name : {"P2Form", "P3Form", "P4Form"}) {
    const QString n = QString::fromLatin1(name);
    RegisterPage(n, [n](ProgramState& s, QWidget* parent) -> ChildPage* {
      return new FakePage(s, parent, n);
    });
  }
}

QString ReadAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(f.readAll());
}

QStringList MenuTitles(QMainWindow& w) {
  QStringList titles;
  for (QAction* a : w.menuBar()->actions()) titles << a->text();
  return titles;
}

}  // namespace

class FrameTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<RunState> run_;
  std::unique_ptr<test::ScriptedMessages> messages_;
  std::unique_ptr<MainFrame> frame_;

  std::string SettingsPath() const { return (dir_.path() + "/zakrista.ini").toStdString(); }

  // A frame made from the settings file; `show` false keeps it as created (its geometry
  // is then exactly what the settings say, before any window frame is added).
  MainFrame& NewFrame(bool show = true) {
    frame_.reset();
    frame_ = std::make_unique<MainFrame>(*run_, messages_.get(), SettingsPath());
    if (show) {
      frame_->show();
      if (!QTest::qWaitForWindowExposed(frame_.get())) qWarning("frame not exposed");
    }
    return *frame_;
  }

  void WriteSetting(const char* section, const char* key, const std::string& value) {
    SettingsFile(SettingsPath()).WriteString(section, key, value);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZAKRISTA_HOME", dir_.path().toUtf8());
    RegisterFakePages();
    // The frame is tested with fake pages and without the real quick list dialog and File
    // Select page.
    RegisterFrameCommand("QuickList", {});
    RegisterFrameCommand("FileSelect", {});
  }

  void init() {
    QFile::remove(QString::fromStdString(SettingsPath()));
    g_events.clear();
    g_agree.clear();
    g_caption = {{"P2Form", " Extract Start "},
                 {"P3Form", " Data View"},
                 {"P4Form", " Memo - New File "}};
    run_ = std::make_unique<RunState>();
    messages_ = std::make_unique<test::ScriptedMessages>();
  }

  void cleanup() {
    frame_.reset();
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }

  void startsWithBackdropAndNoPage() {
    MainFrame& f = NewFrame();
    QCOMPARE(f.windowTitle(), QStringLiteral(" Vornel Quabb  "));
    QVERIFY(f.BackdropVisible());
    QVERIFY(f.Pages().isEmpty());
    QCOMPARE(MenuTitles(f), (QStringList{"ﾌｧｲﾙ(&F)", "表示(&V)", "ｳｲﾝﾄﾞｳ(&W)",
                                         "ｵﾌﾟｼｮﾝ(&O)", "ﾍﾙﾌﾟ(&H)"}));
  }

  void openPageFrontAndBehind() {
    MainFrame& f = NewFrame();
    ProgramState& s = f.State();
    // With no page open a page opened behind is still the one in front.
    ChildPage* data = f.OpenPage("P3Form", false);
    QVERIFY(data);
    QCOMPARE(f.ActivePage(), data);
    QVERIFY(s.DataViewOpen);
    QVERIFY(!f.BackdropVisible());

    ChildPage* start = f.OpenPage("P2Form", true);
    QCOMPARE(f.ActivePage(), start);
    // Created behind the page in front: Extract Start stays in front.
    ChildPage* memo = f.OpenPage("P4Form", false);
    QVERIFY(memo);
    QCOMPARE(f.ActivePage(), start);
    QVERIFY(s.ExtractStartOpen && s.DataViewOpen && s.MemoOpen);
    QCOMPARE(s.Memo, memo);
    QVERIFY(f.pageArea->currentSubWindow()->isMaximized());

    // An existing page stays where it is without the flag, comes forward with it.
    QCOMPARE(f.OpenPage("P3Form", false), data);
    QCOMPARE(f.ActivePage(), start);
    QCOMPARE(f.OpenPage("P3Form", true), data);
    QCOMPARE(f.ActivePage(), data);
    QCOMPARE(f.Pages().size(), 3);

    // Unknown names change nothing.
    QCOMPARE(f.OpenPage("P1Form", true), nullptr);
    QCOMPARE(f.ActivePage(), data);
    QCOMPARE(f.Pages().size(), 3);
  }

  // The toolbar's buttons and the View menu's items, in order; each page button and item
  // brings its own page to the front.
  void pageButtonsAndViewItemsOpenTheirPages() {
    MainFrame& f = NewFrame();
    // The hints as designed (the quick list and File Select are not registered here).
    auto designed = [](QString hint) { return hint.remove(QStringLiteral("　（まだ使えません）")); };
    QStringList buttons;
    for (QAction* a : f.toolBar->actions()) {
      if (auto* b = qobject_cast<QPushButton*>(f.toolBar->widgetForAction(a))) {
        buttons << b->text() + "|" + designed(b->statusTip());
      }
    }
    QCOMPARE(buttons, (QStringList{"Exit|　ザクリス　終了",
                                   "Quick|クイックリストを表示。　（リスト実行、または登録）",
                                   "File|　ﾌｧｲﾙ選択ﾎﾞｯｸｽ表示", "Start|　検索開始ﾍﾟｰｼﾞ表示",
                                   "Data|　ﾃﾞｰﾀ参照ﾍﾟｰｼﾞ表示", "Memo|　ﾒﾓﾍﾟｰｼﾞ表示",
                                   "close|現在ｱｸﾃｨﾌﾞなｳｲﾝﾄﾞｳを閉じる",
                                   "alone|　現在ｱｸﾃｨﾌﾞなｳｲﾝﾄﾞｳを残し、他を閉じる。"}));
    QStringList items;
    for (QAction* a : f.viewMenu->actions()) {
      items << (a->isSeparator() ? QString("-") : a->text() + "|" + designed(a->statusTip()));
    }
    QCOMPARE(items, (QStringList{"File Select (&F)|　ファイルの選択をするページを開きます。",
                                 "Start (&S)|　抽出を開始するページを開きます。",
                                 "Data View (&D)|　抽出データを参照するページを開きます。",
                                 "Memo (&M)|　簡易エディタページを開きます。", "-", "Quick (&Q)|"}));

    const std::pair<QPushButton*, QString> byButton[] = {
        {f.memoButton, "P4Form"}, {f.startButton, "P2Form"}, {f.dataButton, "P3Form"}};
    for (const auto& [button, name] : byButton) {
      button->click();
      QVERIFY(f.ActivePage());
      QCOMPARE(f.ActivePage()->PageName(), name);
    }
    const QList<QAction*> view = f.viewMenu->actions();
    const std::pair<QAction*, QString> byItem[] = {
        {view[3], "P4Form"}, {view[1], "P2Form"}, {view[2], "P3Form"}};
    for (const auto& [item, name] : byItem) {
      item->trigger();
      QCOMPARE(f.ActivePage()->PageName(), name);
    }
    QCOMPARE(f.Pages().size(), 3);
  }

  void rescanRecognisesPagesByCaption_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("which");  // 0 none, 2 Extract Start, 3 Data View, 4 Memo
    QTest::newRow("extract start, exact") << " Extract Start " << 2;
    QTest::newRow("extract start without the closing space") << " Extract Start" << 0;
    QTest::newRow("data view with a file name after it") << " Data View - /tmp/a.zkr" << 3;
    QTest::newRow("memo with a file name") << " Memo - notes.txt" << 4;
    QTest::newRow("memo new file") << " Memo - New File " << 4;
    QTest::newRow("other caption") << "Memo" << 0;
  }

  void rescanRecognisesPagesByCaption() {
    QFETCH(QString, caption);
    QFETCH(int, which);
    MainFrame& f = NewFrame();
    ChildPage* page = f.OpenPage("P3Form", true);
    page->setWindowTitle(caption);
    f.RescanPages();
    const ProgramState& s = f.State();
    QCOMPARE(s.ExtractStartOpen, which == 2);
    QCOMPARE(s.DataViewOpen, which == 3);
    QCOMPARE(s.MemoOpen, which == 4);
    QVERIFY(!f.BackdropVisible());
  }

  void closeRefusedKeepsThePage() {
    MainFrame& f = NewFrame();
    ChildPage* memo = f.OpenPage("P4Form", true);
    g_agree["P4Form"] = false;
    f.onCloseClicked();
    QCOMPARE(f.ActivePage(), memo);
    QVERIFY(f.State().MemoOpen);
    QVERIFY(!f.BackdropVisible());
    QCOMPARE(g_events, (std::vector<std::string>{"query P4Form -> no"}));

    g_agree["P4Form"] = true;
    f.onCloseClicked();
    QVERIFY(!f.State().MemoOpen);
    QCOMPARE(f.State().Memo, nullptr);
    QVERIFY(f.Pages().isEmpty());
    QVERIFY(f.BackdropVisible());
    QCOMPARE(g_events.back(), std::string("close P4Form"));
  }

  void ctrlWLeavesThePageOpen() {
    MainFrame& f = NewFrame();
    ChildPage* data = f.OpenPage("P3Form", true);
    data->setFocusPolicy(Qt::StrongFocus);
    data->setFocus();
    QTest::keyClick(data, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(f.ActivePage(), data);
    QVERIFY(f.State().DataViewOpen);
    QTest::keyClick(data, Qt::Key_F4, Qt::ControlModifier);
    QVERIFY(!f.State().DataViewOpen);
  }

  // "close" in the toolbar, and the page window's own close box (or Ctrl+F4).
  void closeShowsThePageBehindMaximised_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("close button") << false;
    QTest::newRow("window close box") << true;
  }
  void closeShowsThePageBehindMaximised() {
    QFETCH(bool, closeBox);
    MainFrame& f = NewFrame();
    ChildPage* start = f.OpenPage("P2Form", true);
    f.OpenPage("P3Form", true);
    if (closeBox) {
      f.pageArea->currentSubWindow()->close();
    } else {
      f.onCloseClicked();
    }
    QCOMPARE(f.ActivePage(), start);
    QVERIFY(f.pageArea->currentSubWindow()->isMaximized());
    QVERIFY(!f.State().DataViewOpen);
    QVERIFY(f.State().ExtractStartOpen);
  }

  void closeWithNoPageResetsIdleState() {
    MainFrame& f = NewFrame();
    run_->SetCurrentSearchFile("/tmp/a.txt");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    f.progressBox()->ShowBox("抽出中です。", true);
    f.onCloseClicked();
    QVERIFY(run_->CurrentSearchFile().empty());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(!f.progressBox()->isVisible());

    // A click on the toolbar's empty middle does the same, but only with no page open.
    const QPoint middle(f.toolBar->width() / 3, f.toolBar->height() / 2);
    QWidget* target = f.toolBar->childAt(middle) ? f.toolBar->childAt(middle) : f.toolBar;
    QVERIFY(!qobject_cast<QPushButton*>(target));
    const QPoint at = target->mapFrom(f.toolBar, middle);
    f.OpenPage("P4Form", true);
    run_->SetCurrentSearchFile("/tmp/a.txt");
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QCOMPARE(run_->CurrentSearchFile(), std::string("/tmp/a.txt"));
    f.onCloseClicked();
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QVERIFY(run_->CurrentSearchFile().empty());
  }

  // The pointer resting on a control or a menu title, of the frame or of a dialog, puts its
  // hint in the frame's hint bar.
  void hintsOfEveryWindowReachTheHintBar() {
    MainFrame& f = NewFrame();
    ExtensionSetDialog box(f.State(), &f);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const std::pair<QWidget*, QString> cases[] = {
        {f.exitButton, QStringLiteral("　ザクリス　終了")},
        {box.TitleField(0), QStringLiteral("拡張子を示す、任意の文字列を入力してください。")},
        {&box, QStringLiteral("拡張子の設定。　＊．＊　は、ここで設定する必要ありません。　（自動追加）")},
    };
    for (const auto& [widget, hint] : cases) {
      f.statusBar()->clearMessage();
      QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
      QCoreApplication::sendEvent(widget, &enter);
      QCOMPARE(f.statusBar()->currentMessage(), hint);
    }
    // Once the pointer has crossed a field, the background and a field without a hint of
    // its own show the dialog's hint again.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(box.TitleField(0), &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(box.TitleField(0), &leave);
    QCOMPARE(f.statusBar()->currentMessage(), QString());
    const QString general =
        QStringLiteral("拡張子の設定。　＊．＊　は、ここで設定する必要ありません。　（自動追加）");
    for (const QPoint at : {QPoint(3, 3), box.TitleField(1)->geometry().center()}) {
      f.statusBar()->clearMessage();
      QMouseEvent move(QEvent::MouseMove, QPointF(at), box.mapToGlobal(QPointF(at)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&box, &move);
      QCOMPARE(f.statusBar()->currentMessage(), general);
    }
    // Over a field with a hint of its own that hint stays.
    QCoreApplication::sendEvent(box.TitleField(0), &enter);
    const QPoint onField = box.TitleField(0)->geometry().center();
    QMouseEvent moveOnField(QEvent::MouseMove, QPointF(onField), box.mapToGlobal(QPointF(onField)),
                            Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &moveOnField);
    QCOMPARE(f.statusBar()->currentMessage(), QStringLiteral("拡張子を示す、任意の文字列を入力してください。"));
    // A dialog that closes under the pointer leaves no hint of its own behind.
    box.hide();
    QCOMPARE(f.statusBar()->currentMessage(), QString());
    // The pointer on a menu title.
    const QPoint title = f.menuBar()->actionGeometry(f.viewMenu->menuAction()).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(title), f.menuBar()->mapToGlobal(QPointF(title)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.menuBar(), &move);
    QCOMPARE(f.statusBar()->currentMessage(), QStringLiteral("　表示するウインドウを選択してください。"));
  }

  // A button or menu entry whose window is not in this build is disabled and says so;
  // once its window is registered it enables itself.
  void commandsOfMissingWindowsAreDisabled() {
    RegisterPage("P3Form", {});
    MainFrame& f = NewFrame();
    const QString notYet = QStringLiteral("　（まだ使えません）");
    const std::tuple<QPushButton*, QAction*, QString, bool> cases[] = {
        {f.quickButton, f.quickItem, QStringLiteral("クイックリストを表示。　（リスト実行、または登録）"), false},
        {f.fileButton, f.fileSelectItem, QStringLiteral("　ﾌｧｲﾙ選択ﾎﾞｯｸｽ表示"), false},
        {f.startButton, f.startItem, QStringLiteral("　検索開始ﾍﾟｰｼﾞ表示"), true},
        {f.dataButton, f.dataViewItem, QStringLiteral("　ﾃﾞｰﾀ参照ﾍﾟｰｼﾞ表示"), false},
        {f.memoButton, f.memoItem, QStringLiteral("　ﾒﾓﾍﾟｰｼﾞ表示"), true},
    };
    for (const auto& [button, item, hint, available] : cases) {
      QCOMPARE(button->isEnabled(), available);
      QCOMPARE(item->isEnabled(), available);
      QCOMPARE(button->statusTip(), available ? hint : hint + notYet);
      QVERIFY(item->statusTip().endsWith(notYet) != available);
    }
    // The hint of a disabled button still reaches the hint bar.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(f.dataButton, &enter);
    QCOMPARE(f.statusBar()->currentMessage(), QStringLiteral("　ﾃﾞｰﾀ参照ﾍﾟｰｼﾞ表示") + notYet);
    // "Data" does nothing while disabled.
    f.dataButton->click();
    QVERIFY(!f.State().DataViewOpen);

    RegisterFakePages();
    f.UpdateCommandAvailability();
    f.UpdateCommandAvailability();
    QVERIFY(f.dataButton->isEnabled());
    QVERIFY(f.dataViewItem->isEnabled());
    QCOMPARE(f.dataButton->statusTip(), QStringLiteral("　ﾃﾞｰﾀ参照ﾍﾟｰｼﾞ表示"));
    f.dataButton->click();
    QVERIFY(f.State().DataViewOpen);
  }

  void escapeClosesTheHelpWindow() {
    MainFrame& f = NewFrame();
    f.onHelpContentsClicked();
    HelpWindow* help = f.helpWindow();
    QVERIFY(QTest::qWaitForWindowExposed(help));
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    help->Browser()->setFocus();
    QTest::keyClick(help->Browser(), Qt::Key_Escape);
    QVERIFY(!help->isVisible());
    f.onHelpContentsClicked();
    QVERIFY(help->isVisible());
  }

  // The help window opens over the frame and wholly on the screen, even where its size
  // would reach past the screen's edge.
  void helpWindowOpensOverTheFrameOnTheScreen() {
    MainFrame& f = NewFrame();
    const QRect available = f.screen()->availableGeometry();
    const QRect lowerRight(available.center(), available.bottomRight());
    f.setGeometry(lowerRight);
    f.onHelpContentsClicked();
    HelpWindow* help = f.helpWindow();
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QVERIFY2(available.contains(help->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(help->frameGeometry().x())
                            .arg(help->frameGeometry().y()).arg(help->frameGeometry().width())
                            .arg(help->frameGeometry().height())));
    QVERIFY(help->height() > available.height() / 2);
    QVERIFY(help->frameGeometry().center().x() >= lowerRight.left());
  }

  // Cascaded pages each keep most of the page area, overlap one step apart, are no longer
  // maximised, and the active page stays in front.
  void cascadeGivesEveryPageMostOfTheArea() {
    MainFrame& f = NewFrame();
    f.resize(900, 700);
    f.OpenPage("P2Form", true);
    f.OpenPage("P4Form", true);
    ChildPage* data = f.OpenPage("P3Form", true);
    f.onCascadeClicked();
    const QSize area = f.pageArea->viewport()->size();
    QList<QPoint> corners;
    for (QMdiSubWindow* w : f.pageArea->subWindowList(QMdiArea::StackingOrder)) {
      QVERIFY(!w->isMaximized());
      QVERIFY(w->width() >= area.width() / 2 && w->height() >= area.height() / 2);
      QVERIFY(QRect(QPoint(0, 0), area).contains(w->geometry()));
      corners.append(w->pos());
    }
    QCOMPARE(corners.size(), 3);
    QVERIFY(corners[0].x() < corners[1].x() && corners[1].x() < corners[2].x());
    QVERIFY(corners[0].y() < corners[1].y() && corners[1].y() < corners[2].y());
    QCOMPARE(f.ActivePage(), data);
    QCOMPARE(f.pageArea->subWindowList(QMdiArea::StackingOrder).last()->widget(), data);
  }

  void enterPressesQuick() {
    int opened = 0;
    RegisterFrameCommand("QuickList", [&opened](ProgramState&) { ++opened; });
    MainFrame& f = NewFrame();
    f.memoButton->setFocus();
    QTest::keyClick(f.memoButton, Qt::Key_Return);
    QTRY_COMPARE(opened, 1);
    // Enter in a page's own controls stays in the page: a line edit there lets it pass
    // up, but it never reaches "Quick".
    ChildPage* page = f.OpenPage("P2Form", true);
    auto* edit = new QLineEdit(page);
    edit->show();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::qWait(300);  // "Quick" is clicked with a short animation
    QCOMPARE(opened, 1);
    RegisterFrameCommand("QuickList", {});
  }

  void aloneClosesTheOthersInOrder() {
    MainFrame& f = NewFrame();
    f.OpenPage("P4Form", true);
    f.OpenPage("P2Form", true);
    ChildPage* data = f.OpenPage("P3Form", true);
    f.onAloneClicked();
    QCOMPARE(g_events, (std::vector<std::string>{"query P2Form -> yes", "close P2Form",
                                                 "query P4Form -> yes", "close P4Form"}));
    QCOMPARE(f.Pages(), QList<ChildPage*>{data});
    QCOMPARE(f.ActivePage(), data);
    QVERIFY(f.pageArea->currentSubWindow()->isMaximized());
    const ProgramState& s = f.State();
    QVERIFY(s.DataViewOpen && !s.ExtractStartOpen && !s.MemoOpen);
  }

  void aloneKeepsARefusingPage() {
    MainFrame& f = NewFrame();
    f.OpenPage("P4Form", true);
    ChildPage* start = f.OpenPage("P2Form", true);
    g_agree["P4Form"] = false;
    f.onAloneClicked();
    QCOMPARE(f.Pages().size(), 2);
    QCOMPARE(f.ActivePage(), start);
    QVERIFY(f.State().MemoOpen);
  }

  void pageMenusMergeWhileActive() {
    MainFrame& f = NewFrame();
    f.OpenPage("P4Form", true);
    QCOMPARE(MenuTitles(f), (QStringList{"ﾌｧｲﾙ (&F)    ", "編集(&E)", "表示(&V)",
                                         "ｳｲﾝﾄﾞｳ(&W)", "ｵﾌﾟｼｮﾝ(&O)", "ﾍﾙﾌﾟ(&H)"}));
    f.OpenPage("P2Form", true);
    QCOMPARE(MenuTitles(f).first(), QStringLiteral("ﾌｧｲﾙ(&F)"));
    QCOMPARE(MenuTitles(f).size(), 5);
    f.OpenPage("P4Form", true);
    QCOMPARE(MenuTitles(f).first(), QStringLiteral("ﾌｧｲﾙ (&F)    "));
    f.onCloseClicked();
    QCOMPARE(MenuTitles(f).first(), QStringLiteral("ﾌｧｲﾙ(&F)"));
  }

  void windowMenuListsThePages() {
    MainFrame& f = NewFrame();
    f.OpenPage("P2Form", true);
    ChildPage* memo = f.OpenPage("P4Form", true);
    emit f.windowMenu->aboutToShow();
    QStringList items;
    QAction* extractItem = nullptr;
    for (QAction* a : f.windowMenu->actions()) {
      if (a->isSeparator()) continue;
      items << a->text();
      if (a->text().contains("Extract Start")) extractItem = a;
    }
    QCOMPARE(items, (QStringList{"重ねて表示 (K)", "Close  (ﾄｯﾌﾟｳｲﾝﾄﾞｳを閉じる) (&C)",
                                 "Alone  (ﾄｯﾌﾟｳｲﾝﾄﾞｳを残す) (&A)", "&1  Extract Start ",
                                 "&2  Memo - New File "}));
    QCOMPARE(f.ActivePage(), memo);
    extractItem->trigger();
    QCOMPARE(f.ActivePage()->PageName(), QStringLiteral("P2Form"));
  }

  void closeSequenceWritesSettingsInOrder() {
    MainFrame& f = NewFrame();
    f.OpenPage("P2Form", true);
    f.OpenPage("P4Form", true);
    f.State().HintSwitch = "off";
    f.onHelpContentsClicked();
    QVERIFY(f.helpWindow()->isVisible());
    QVERIFY(f.close());
    QVERIFY(!f.helpWindow()->isVisible());
    // Both pages were asked, then went with the frame.
    QCOMPARE(g_events, (std::vector<std::string>{"query P2Form -> yes", "query P4Form -> yes",
                                                 "close P2Form", "close P4Form"}));
    QVERIFY(messages_->log.empty());
    const QString ini = ReadAll(SettingsPath());
    QStringList order;
    for (const char* key : {"[P1]", "External=", "[VornelQuabb]", "Top=", "Left=", "Height=",
                            "Width=", "Hint=off", "Editor="}) {
      QVERIFY2(ini.contains(key), key);
      order << QString::number(ini.indexOf(key)).rightJustified(6, '0');
    }
    QStringList sorted = order;
    sorted.sort();
    QCOMPARE(order, sorted);
  }

  // The viewer is a window of its own: the frame's close closes it, and a frame that
  // goes away takes it along (it refers to the frame's program state).
  void viewerGoesWithTheFrame() {
    MainFrame& f = NewFrame();
    QPointer<LookViewer> look = ShowLookViewer(f.State(), QRect(10, 10, 300, 300), 100);
    QVERIFY(look);
    QVERIFY(f.close());
    QTRY_VERIFY(look.isNull());
    QVERIFY(!f.State().LookOpen);

    MainFrame& again = NewFrame();
    look = ShowLookViewer(again.State(), QRect(10, 10, 300, 300), 100);
    QVERIFY(look);
    frame_.reset();
    QVERIFY(look.isNull());
  }

  void closeRefusedByAPageWritesNothing() {
    MainFrame& f = NewFrame();
    f.OpenPage("P4Form", true);
    g_agree["P4Form"] = false;
    QVERIFY(!f.close());
    QVERIFY(f.isVisible());
    QVERIFY(!QFile::exists(QString::fromStdString(SettingsPath())));
    QVERIFY(f.State().MemoOpen);
  }

  void closeDuringARunAsks() {
    MainFrame& f = NewFrame();
    run_->SetCurrentSearchFile("/data/a.txt");
    // "Exit" does nothing during a run: no question, still open.
    f.onExitClicked();
    QVERIFY(f.isVisible());
    QVERIFY(messages_->log.empty());

    messages_->answers = {Answer::No, Answer::Yes};
    QVERIFY(!f.close());
    QVERIFY(f.isVisible());
    QVERIFY(f.BackdropVisible());
    QVERIFY(!QFile::exists(QString::fromStdString(SettingsPath())));
    QVERIFY(f.close());
    QCOMPARE(messages_->Text(), std::string("YesNo: 抽出中ですが終了しますか？ -> No\n"
                                            "YesNo: 抽出中ですが終了しますか？ -> Yes\n"));
    QVERIFY(QFile::exists(QString::fromStdString(SettingsPath())));
  }

  // A settings file that cannot be written (here a folder of its name) is reported, and
  // the user may close without it or stay.
  void closeWithUnwritableSettingsAsksToCloseAnyway() {
    const QString folder = dir_.path() + "/unwritable/zakrista.ini";
    QVERIFY(QDir().mkpath(folder));
    frame_ = std::make_unique<MainFrame>(*run_, messages_.get(), folder.toStdString());
    frame_->show();
    messages_->answers = {Answer::No, Answer::Yes};
    QVERIFY(!frame_->close());
    QVERIFY(frame_->isVisible());
    QCOMPARE(messages_->log.size(), size_t(1));
    const QString asked = QString::fromStdString(messages_->log[0]);
    QVERIFY2(asked.startsWith("YesNo: ") && asked.contains("に書き込めません") &&
                 asked.endsWith("\n設定を保存しないで終了しますか？ -> No"),
             qPrintable(asked));
    // Agreed to end without the settings: the page's own failed write is not reported again.
    frame_->OpenPage("P2Form", true);
    QVERIFY(frame_->close());
    QVERIFY(!frame_->isVisible());
    QCOMPARE(messages_->log.size(), size_t(2));
    QCOMPARE(g_events.back(), std::string("close P2Form"));
    QVERIFY(QFileInfo(folder).isDir());
  }

  void startUpReadsTheFrameSettings_data() {
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("hintSwitch");
    QTest::addColumn<bool>("hintBarShown");
    QTest::newRow("on") << "on" << "on" << true;
    QTest::newRow("off hides the bar") << "off" << "off" << false;
    QTest::newRow("ON is neither") << "ON" << "ON" << true;
    QTest::newRow("offline is read as offl") << "offline" << "offl" << true;
  }

  void startUpReadsTheFrameSettings() {
    QFETCH(QString, hint);
    QFETCH(QString, hintSwitch);
    QFETCH(bool, hintBarShown);
    WriteSetting("VornelQuabb", "Hint", hint.toStdString());
    WriteSetting("VornelQuabb", "Left", "0x10");
    WriteSetting("VornelQuabb", "Top", "10px");
    WriteSetting("VornelQuabb", "Editor", "/usr/bin/my editor");
    WriteSetting("VornelQuabb", "EditorArgs", "+%l %f");
    MainFrame& f = NewFrame(false);
    QCOMPARE(f.State().HintSwitch, hintSwitch);
    QCOMPARE(f.State().EditorArguments, QStringLiteral("+%l %f"));
    QCOMPARE(!f.statusBar()->isHidden(), hintBarShown);
    QCOMPARE(f.State().RegisteredEditor, QStringLiteral("/usr/bin/my editor"));
    QCOMPARE(f.State().FilterList, kDefaultFilterList);
    QCOMPARE(f.pos(), QPoint(16, -3));  // "10px" is no number: the default
    QVERIFY(f.close());
    const QString ini = ReadAll(SettingsPath());
    QVERIFY(ini.contains("Hint=" + hintSwitch + "\r\n"));
    QVERIFY(ini.contains("Editor=/usr/bin/my editor\r\n"));
    QVERIFY(ini.contains("EditorArgs=+%l %f\r\n"));
  }

  void firstStartDefaults() {
    MainFrame& f = NewFrame(false);
    const ProgramState& s = f.State();
    QCOMPARE(s.RegisteredEditor, kNoEditor);
    QCOMPARE(s.EditorArguments, QStringLiteral("%f"));
    QCOMPARE(s.HintSwitch, QStringLiteral("on"));
    QVERIFY(!s.FastStart);
    const QRect first = FirstStartGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    QCOMPARE(f.geometry(), first);
    QVERIFY(!f.statusBar()->isHidden());
    f.move(40, 30);
    QVERIFY(f.close());
    const SettingsFile file(SettingsPath());
    QCOMPARE(file.ReadInteger("VornelQuabb", "Left", 0), 40);
    QCOMPARE(file.ReadInteger("VornelQuabb", "Top", 0), 30);
    QCOMPARE(file.ReadInteger("VornelQuabb", "Width", 0), first.width());
    QCOMPARE(file.ReadInteger("VornelQuabb", "Height", 0), first.height());
    QVERIFY(file.ReadString("P1", "External", "") == settings::kDefaultFilterList);
    // "未登録" goes back as CP932 text.
    QVERIFY(file.ReadString("VornelQuabb", "Editor", "") == "\x96\xA2\x93o\x98^");
  }

  void firstStartTakesAShareOfTheScreen() {
    const std::pair<QRect, QRect> cases[] = {
        {QRect(0, 0, 1920, 1040), QRect(240, 130, 1440, 780)},    // three quarters, centred
        {QRect(0, 0, 800, 600), QRect(77, 57, 646, 486)},         // never below the designed size
        {QRect(0, 0, 640, 480), QRect(0, 0, 640, 480)},           // nor above the screen
        {QRect(1920, 24, 2560, 1416), QRect(2240, 201, 1920, 1062)},  // a second screen
    };
    for (const auto& [available, expected] : cases) QCOMPARE(FirstStartGeometry(available), expected);
  }

  // Starting, closing and starting again keeps the window as it was, whatever frame the
  // window system adds (run this under a real window manager to see the frame's part).
  void geometrySurvivesRestarts() {
    MainFrame& first = NewFrame();
    first.setGeometry(QRect(60, 70, 700, 500));
    QTest::qWait(100);
    const QRect inner = first.geometry();
    const QRect outer = first.frameGeometry();
    QVERIFY(first.close());
    for (int start = 0; start < 3; ++start) {
      MainFrame& f = NewFrame();
      QTest::qWait(100);
      QCOMPARE(f.geometry(), inner);
      QCOMPARE(f.frameGeometry(), outer);
      QVERIFY(f.close());
      const SettingsFile file(SettingsPath());
      QCOMPARE(file.ReadInteger("VornelQuabb", "Height", 0), outer.height());
      QCOMPARE(file.ReadInteger("VornelQuabb", "Width", 0), outer.width());
    }
    // Stored data that is no geometry falls back to the outer rectangle of the keys.
    WriteSetting("VornelQuabb", "Geometry", "not base64 !");
    MainFrame& f = NewFrame(false);
    QCOMPARE(f.pos(), outer.topLeft());
  }

  void storedPositionOffEveryScreenIsClamped() {
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    QCOMPARE(ClampToScreens(QRect(-3, -3, 646, 486), screens), QRect(-3, -3, 646, 486));
    QCOMPARE(ClampToScreens(QRect(2500, 100, 646, 486), screens), QRect(2500, 100, 646, 486));
    // A screen that is gone (to the right, above) brings the window back to the first one.
    QCOMPARE(ClampToScreens(QRect(4000, 200, 646, 486), screens), QRect(0, 0, 646, 486));
    QCOMPARE(ClampToScreens(QRect(100, -900, 646, 486), screens), QRect(0, 0, 646, 486));
    QCOMPARE(ClampToScreens(QRect(5000, 0, 3000, 2000), screens), QRect(0, 0, 1920, 1080));
    // A size stored on a larger screen fits the screen it is on now.
    QCOMPARE(ClampToScreens(QRect(10, 10, 5000, 4000), screens), QRect(0, 0, 1920, 1080));
    QCOMPARE(ClampToScreens(QRect(2000, 100, 3000, 600), screens), QRect(1920, 100, 1280, 600));
    QCOMPARE(ClampToScreens(QRect(1500, 700, 646, 486), screens), QRect(1500, 700, 646, 486));

    WriteSetting("VornelQuabb", "Left", "30000");
    WriteSetting("VornelQuabb", "Top", "-30000");
    MainFrame& f = NewFrame(false);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(available.contains(f.pos() + QPoint(20, 10)));
  }

  void fastStartOpensTheQuickListOnce() {
    int opened = 0;
    RegisterFrameCommand("QuickList", [&opened](ProgramState& s) {
      ++opened;
      s.StartQuickPending = false;  // as the quick list does when it first becomes active
    });
    SettingsFile(SettingsPath()).WriteBool("VornelQuabb", "FastStart", true);
    MainFrame& f = NewFrame();
    QVERIFY(f.State().FastStart);
    f.onFrameActivated();
    f.onFrameActivated();
    QTest::qWait(20);
    f.onFrameActivated();
    QTest::qWait(20);
    QCOMPARE(opened, 1);
    // "Quick" still opens it on demand.
    f.quickButton->click();
    QCOMPARE(opened, 2);
    RegisterFrameCommand("QuickList", {});
  }

  void noFastStartNoQuickList() {
    int opened = 0;
    RegisterFrameCommand("QuickList", [&opened](ProgramState&) { ++opened; });
    MainFrame& f = NewFrame();
    f.onFrameActivated();
    QTest::qWait(20);
    QCOMPARE(opened, 0);
    RegisterFrameCommand("QuickList", {});
  }

  void pageClosedDuringARunIsDestroyedAfterIt() {
    MainFrame& f = NewFrame();
    QPointer<ChildPage> memo = f.OpenPage("P4Form", true);
    {
      auto op = run_->Begin();
      QVERIFY(op);
      f.onCloseClicked();
      QVERIFY(!f.State().MemoOpen);
      QTest::qWait(120);
      QVERIFY(memo);  // still there while the operation runs
    }
    QTRY_VERIFY(!memo);
  }
};

QTEST_MAIN(FrameTest)
#include "frame_test.moc"
