// File Select page, tab "検索": the file-name search.
#include "ui/NameSearchTab.h"

#include <QCheckBox>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "files/NameSearch.h"
#include "base/Messages.h"
#include "ui/BusyMessages.h"
#include "ui/ProgressBox.h"
#include "ui/QtText.h"

namespace zk {

// Collects the search text, the two end-match ticks and the current targets into a request, has
// RunNameSearch do the search, and puts the outcome into the selection shared through
// state_.FileSelect. TabChanged must be told when the tab appears or goes, because showing_ is
// passed along with each request and decides where the focus ends up. The host supplies the
// folder/file mode and is told after the selection's entries are replaced or cleared.
NameSearchTab::NameSearchTab(ProgramState& state, NameSearchHost& host, QWidget* parent)
    : QWidget(parent), state_(state), host_(host) {
  setObjectName(QStringLiteral("nameSearchTab"));
  patternLabel = new QLabel(QStringLiteral("検索文字"), this);
  patternLabel->setObjectName(QStringLiteral("patternLabel"));
  wildCardEdit = new QLineEdit(this);
  wildCardEdit->setObjectName(QStringLiteral("wildCardEdit"));
  wildCardEdit->setStatusTip(
      QStringLiteral("　ﾜｲﾙﾄﾞｶｰﾄﾞによる検索文字入力 （＊しか使えません。すみません）"));
  patternLabel->setBuddy(wildCardEdit);
  startButton = new QPushButton(QStringLiteral("Start"), this);
  startButton->setObjectName(QStringLiteral("startButton"));
  startButton->setStatusTip(QStringLiteral("ﾌｧｲﾙ検索 ｽﾀｰﾄ"));
  // Enter in the pattern starts the search when the page is a dialog.
  startButton->setDefault(true);
  leftCheck = new QCheckBox(QStringLiteral("左端文字一致"), this);
  leftCheck->setObjectName(QStringLiteral("leftCheck"));
  rightCheck = new QCheckBox(QStringLiteral("右端文字一致"), this);
  rightCheck->setObjectName(QStringLiteral("rightCheck"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 6, 4, 4);
  layout->setSpacing(4);
  layout->addWidget(patternLabel);
  layout->addWidget(wildCardEdit);
  layout->addWidget(startButton);
  layout->addSpacing(6);
  layout->addWidget(leftCheck);
  layout->addWidget(rightCheck);
  layout->addStretch(1);

  connect(startButton, &QPushButton::clicked, this, &NameSearchTab::onStartClicked);
}

// Takes the larger of the fixed width and what the controls need: a minimum hint of 300 gives 308
// unless kWidePanelWidth is greater.
int NameSearchTab::WidePanelWidth() const {
  // Room for the tab control's frame around the tab's own controls.
  constexpr int kTabFrame = 8;
  return std::max(kWidePanelWidth, minimumSizeHint().width() + kTabFrame);
}

// Leaving the tab only narrows the panel; the folder mode set on entering is not undone here.
void NameSearchTab::TabChanged(bool showing) {
  showing_ = showing;
  emit panelWidthWanted(showing ? WidePanelWidth() : kNarrowPanelWidth);
  if (!showing) return;
  wildCardEdit->setFocus();
  if (!host_.InFolderMode()) host_.SwitchToFolderMode();
}

void NameSearchTab::onStartClicked() {
  FileSelection& selection = state_.FileSelect;
  NameSearchRequest request;
  request.folderMode = host_.InFolderMode();
  request.searchTabShowing = showing_;
  request.subFolders = host_.SubFoldersTicked();
  request.entries = selection.Targets.Entries;
  // Names are file-system bytes, so the pattern is too.
  request.pattern = PathFromQString(wildCardEdit->text());
  request.left = leftCheck->isChecked();
  request.right = rightCheck->isChecked();

  // The progress sink is optional. The cast gives both branches of the conditional the same type,
  // ProgressSink&.
  ProgressSink& progress =
      state_.Progress ? static_cast<ProgressSink&>(*state_.Progress) : NullProgress();
  // Declared outside the block so that it outlives the BusyMessages wrapper, whose scope ends
  // before the outcome is handled.
  NameSearchResult result;
  {
    // The hourglass while the folders are walked; lifted for the closing message.
    BusyMessages messages(*state_.Messages);
    result = RunNameSearch(request, messages, progress, state_.Run);
  }

  using Outcome = NameSearchResult::Outcome;
  switch (result.outcome) {
    case Outcome::Busy:
      // Refused with a word, as the other long operations are.
      state_.Messages->Message(kMsgOtherOperationRuns);
      return;
    case Outcome::Ignored:
    case Outcome::NoFolders:
      return;
    case Outcome::NoPattern:
      wildCardEdit->setFocus();
      return;
    case Outcome::ModeOnly:
      // Only the mode changes here; the entries and Scratch stay as they were.
      selection.Targets.FileMode = result.fileMode;
      return;
    case Outcome::NothingFound:
      selection.Targets.FileMode = result.fileMode;
      selection.Scratch = std::move(result.workingFolders);
      // This comes after Scratch is filled, so with clearEntries set the working folders just
      // stored are dropped too.
      if (result.clearEntries) {
        selection.Targets.Entries.clear();
        selection.Scratch.clear();
        host_.SelectionChanged();
      }
      return;
    case Outcome::Found: {
      WaitCursor wait;
      host_.CollapseUpperPart();
      host_.SwitchToFileMode();
      selection.Targets.FileMode = FileMode::F;
      // Copied here and moved on the next line; in the other order the entries would be taken from
      // a moved-from list.
      selection.Targets.Entries = result.files;
      selection.Scratch = std::move(result.files);
      host_.SelectionChanged();
      break;
    }
  }
  // Only Found gets this far, since the other cases return.
  if (showing_) wildCardEdit->setFocus();
}

}  // namespace zk
