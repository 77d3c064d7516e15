// Acting on a modal window from inside its exec(): the step runs once the window is up.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace zk::test {

// Runs `act` on the next modal window once it is the active modal widget other than
// `except` (polls for up to two seconds).
inline void OnNextModal(std::function<void(QWidget*)> act, QWidget* except = nullptr) {
  auto tries = std::make_shared<int>(0);
  auto step = std::make_shared<std::function<void()>>();
  *step = [act, tries, step, except] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w != except) {
      act(w);
    } else if (++*tries < 200) {
      QTimer::singleShot(10, *step);
    }
  };
  QTimer::singleShot(0, *step);
}

}  // namespace zk::test
