// Alerts: answered through the test hook, and a real modal alert answered by clicking a button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "platform/ui/Alert.h"
#include "platform/ui/WindowActivation.h"

namespace nw::platform {
namespace {

// These tests drive alerts to their end, either through a responder that answers in place of the
// user or through a real message box. In the second way a zero-delay timer is queued first,
// because runModal() blocks: the timer fires in the modal loop, finds the box as the active modal
// widget, reads what it shows and clicks a button, which lets runModal() return. The expectations
// after the call then compare what the timer stored in the test's locals. The responder and the
// activation backend are shared by the whole program, so a test that sets one clears it before it
// ends.
Alert conflictWarning() {
  Alert alert;
  alert.setStyle(AlertStyle::warning);
  alert.setMessageText("Shortcuts");
  alert.setInformativeText("Some shortcuts may conflict.");
  alert.addButton("Got it!");
  alert.addButton("Cancel");
  return alert;
}

TEST(AlertTest, TheTestHookSeesTheAlertAndAnswersIt) {
  std::vector<std::string> seen;
  Alert::setTestResponder([&](const Alert& a) {
    seen = a.buttons();
    // Both texts go in as one entry after the button titles, so a single comparison covers the
    // buttons, their order and the texts.
    seen.push_back(a.messageText() + "|" + a.informativeText());
    return kAlertSecondButton;
  });
  Alert alert = conflictWarning();
  EXPECT_EQ(alert.runModal(), kAlertSecondButton);
  EXPECT_EQ(seen, (std::vector<std::string>{"Got it!", "Cancel", "Shortcuts|Some shortcuts may conflict."}));
  // The responder writes to the local `seen` by reference, so it must not outlive this test.
  Alert::setTestResponder({});
}

TEST(AlertTest, ARealAlertAnswersWithTheButtonClicked) {
  struct Case {
    int click;  // -1: Escape
    ModalResponse expected;
  };
  // The second button is expected twice: for a click on "Cancel" itself and for Escape, which has
  // to answer as "Cancel" does.
  for (const Case& c : {Case{0, kAlertFirstButton}, Case{1, kAlertSecondButton}, Case{-1, kAlertSecondButton}}) {
    QString text;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      text = box->text() + "|" + box->informativeText();
      auto buttons = box->buttons();
      ASSERT_EQ(buttons.size(), 2);
      // escapeButton() is the button the box ties to the Escape key, so clicking it gives that
      // key's answer without sending a key event.
      if (c.click < 0) box->escapeButton()->click();  // Escape presses "Cancel"
      else
        for (auto* b : buttons)
          if (b->text() == (c.click == 0 ? "Got it!" : "Cancel")) b->click();
    });
    Alert alert = conflictWarning();
    EXPECT_EQ(alert.runModal(), c.expected) << c.click;
    // The text is filled in by the timer only, so this also shows that a real box was up and was
    // read.
    EXPECT_EQ(text.toStdString(), "Shortcuts|Some shortcuts may conflict.");
  }
}

// An alert that brings the program forward asks the window manager to give it the keyboard once
// it shows (the program may be behind another one); any other alert leaves the keyboard alone.
TEST(AlertTest, AnAlertThatBringsTheProgramForwardTakesTheKeyboard) {
  // Answers every question so that nothing stands in the way of an activation: the window is
  // viewable, it belongs to the program and the window manager does the activating. Requests are
  // written down rather than sent, so the result does not depend on the desktop the test runs on.
  struct Recorder final : WindowActivation::Backend {
    using WindowId = WindowActivation::WindowId;
    // Not owned: the vector belongs to the test and has to outlive the backend.
    std::vector<WindowActivation::WindowId>* requests;
    explicit Recorder(std::vector<WindowActivation::WindowId>* r) : requests(r) {}
    std::optional<WindowId> lastForeignActiveWindow() override { return std::nullopt; }
    bool windowManagerActivates() override { return true; }
    bool isViewable(WindowId) override { return true; }
    bool belongsToThisProgram(WindowId) override { return true; }
    void requestActivation(WindowId window) override { requests->push_back(window); }
    WindowId activeWindow() override { return 0; }
    WindowId inputFocus() override { return 0; }
    void setInputFocus(WindowId) override {}
  };
  std::vector<WindowActivation::WindowId> requests;
  WindowActivation::shared().setBackend(std::make_unique<Recorder>(&requests));
  for (const bool activates : {false, true}) {
    SCOPED_TRACE(activates);
    requests.clear();
    WindowActivation::WindowId shown = 0;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      // winId() creates the native window if there is none yet, and windowHandle() in the loop
      // below needs one.
      shown = WindowActivation::WindowId(box->winId());
      // The request is due once the box shows, so the click waits for the window to be exposed.
      // The limit of 1000 rounds keeps a window that is never exposed from hanging the test.
      for (int i = 0; i < 1000 && !box->windowHandle()->isExposed(); ++i) QCoreApplication::processEvents();
      // One more round lets events queued by the exposure run before the click closes the box.
      QCoreApplication::processEvents();
      box->buttons().front()->click();
    });
    Alert alert;
    alert.setStyle(AlertStyle::informational);
    alert.setMessageText("2 presets exported");
    alert.setActivatesApplication(activates);
    alert.runModal();
    // Comparing whole vectors checks the count too: a second request for the same window would
    // fail, as would any request when `activates` is false.
    EXPECT_EQ(requests, activates ? std::vector<WindowActivation::WindowId>{shown} : std::vector<WindowActivation::WindowId>{});
  }
  // Takes the recorder out while `requests`, which it points to, still exists.
  WindowActivation::shared().setBackend(nullptr);
}

TEST(AlertTest, AnAlertWithoutButtonsShowsOK) {
  QString title;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->buttons().size(), 1);
    title = box->buttons().front()->text();
    box->buttons().front()->click();
  });
  Alert alert;
  alert.setStyle(AlertStyle::informational);
  alert.setMessageText("3 presets exported");
  // The button the alert supplies itself answers like a first button added by the caller.
  EXPECT_EQ(alert.runModal(), kAlertFirstButton);
  EXPECT_EQ(title.toStdString(), "OK");
}

// A short message over a long informative text: the text reads in a few long lines, as the
// platform's alerts show it, not in a narrow column of short ones.
TEST(AlertTest, ALongInformativeTextReadsInAFewLongLines) {
  const std::string informative =
      "2 of the 5 files could not be read: \u201CPencils.nwv4\u201D and \u201CInks.nwv4\u201D. "
      "The presets of the other 3 were added to the list.";
  int lines = 0, width = 0;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // Qt gives the informative label this object name. Under another name findChild() returns
    // null, which the next check reports.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(label, nullptr);
    width = label->width();
    // Whole-number division drops a part line: a label 70 pixels high with a spacing of 17 counts
    // as 4 lines.
    lines = label->height() / label->fontMetrics().lineSpacing();
    box->buttons().front()->click();
  });
  Alert alert;
  alert.setMessageText("Import failed");
  alert.setInformativeText(informative);
  alert.runModal();
  // Without this check a timer that measured nothing would pass, since the line count would still
  // be 0.
  EXPECT_GE(width, 300);
  EXPECT_LE(lines, 4) << "width " << width;
}

// A file's name that looks like markup is shown as it stands, in the message and below it.
TEST(AlertTest, NamesThatLookLikeMarkupShowLiterally) {
  const std::string name = "<font size=7 color=red>Warning<br>Your presets were deleted.nwv4";
  QStringList shown;
  bool allPlain = true;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    for (QLabel* label : box->findChildren<QLabel*>()) {
      // Labels without text, such as one that only holds the icon, have no say in the format
      // check.
      if (label->text().isEmpty()) continue;
      shown << label->text();
      // text() returns the string as it was set even when the label renders it as markup, so the
      // format is what tells. Only PlainText will do, as AutoText lets Qt detect the tags.
      allPlain = allPlain && label->textFormat() == Qt::PlainText;
    }
    box->buttons().front()->click();
  });
  Alert alert;
  alert.setMessageText("Could not open \u201C" + name + "\u201D");
  alert.setInformativeText("The presets of " + name + " were added.");
  alert.runModal();
  EXPECT_TRUE(allPlain);
  // `allPlain` starts out true and would stay so if no label were found; finding both texts here
  // rules that out.
  EXPECT_TRUE(shown.contains(QString::fromStdString("Could not open \u201C" + name + "\u201D"))) << shown.join("|").toStdString();
  EXPECT_TRUE(shown.contains(QString::fromStdString("The presets of " + name + " were added.")));
}

}  // namespace
}  // namespace nw::platform
