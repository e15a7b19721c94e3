#pragma once
// Stands in for the user at modal message boxes: while it lives, every modal
// dialog is answered at once with the next scripted answer instead of being
// shown, and each message box's text, caption and style are recorded.
#include <deque>
#include <vector>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace kvx_test {

struct Shown_Message {
    wxString text;
    wxString caption;
    long style = 0;
};

class Message_Box_Recorder : public wxModalDialogHook {
public:
    // Answers are dialog ids (wxID_YES, wxID_NO, wxID_OK); when they run out
    // every further dialog gets wxID_OK.
    explicit Message_Box_Recorder(std::deque<int> answers = {}) : answers_(std::move(answers)) {
        Register();
    }
    // With only_message_boxes, every other modal dialog opens as usual (for
    // a test that works it itself) and only message boxes are answered.
    Message_Box_Recorder(std::deque<int> answers, bool only_message_boxes)
        : answers_(std::move(answers)), only_message_boxes_(only_message_boxes) {
        Register();
    }
    ~Message_Box_Recorder() override { Unregister(); }

    const std::vector<Shown_Message>& Shown() const { return shown_; }

protected:
    int Enter(wxDialog* dialog) override {
        Shown_Message m;
        if (only_message_boxes_ && dynamic_cast<wxMessageDialog*>(dialog) == nullptr) return wxID_NONE;
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            m.text = box->GetMessage();
            m.caption = box->GetCaption();
            m.style = box->GetMessageDialogStyle();
        } else {
            m.caption = dialog->GetTitle();
        }
        shown_.push_back(m);
        if (answers_.empty()) return wxID_OK;
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void Exit(wxDialog*) override {}

private:
    std::deque<int> answers_;
    bool only_message_boxes_ = false;
    std::vector<Shown_Message> shown_;
};

}  // namespace kvx_test
