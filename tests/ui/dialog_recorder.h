#pragma once
// Stands in for the user at modal dialogs in the user-interface tests and
// records what was shown.

#include <deque>
#include <utility>
#include <vector>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

namespace kvx_test {

// Line breaks (also those a label inserts when it wraps) as blanks, so that
// texts can be compared whatever their wrapping.
inline wxString Flat(wxString text) {
    text.Replace("\n", " ");
    return text;
}

struct Shown_Dialog {
    wxString caption;
    wxString text;
    bool message_box = false;  // the toolkit's message box (else one of the program's dialogs)
};

// Answers every modal dialog at once, without showing it: the toolkit's
// message boxes with the next scripted answer (wxID_OK when none is left),
// the program's own dialogs with wxID_OK (their show functions then read
// their controls as the user left them: nothing ticked). Records the caption
// and the text of each.
class Dialog_Recorder : public wxModalDialogHook {
public:
    // With pass_program_dialogs the program's own dialogs are recorded and
    // then shown, for a Modal_Answerer to work them.
    explicit Dialog_Recorder(std::deque<int> answers = {}, bool pass_program_dialogs = false)
        : answers_(std::move(answers)), pass_program_dialogs_(pass_program_dialogs) {
        Register();
    }
    ~Dialog_Recorder() override { Unregister(); }

    const std::vector<Shown_Dialog>& Shown() const { return shown_; }
    void Clear() { shown_.clear(); }
    // The answers of the message boxes still to come.
    void Set_Answers(std::deque<int> answers) { answers_ = std::move(answers); }
    // The dialogs with this caption.
    int Count(const wxString& caption) const {
        int n = 0;
        for (const Shown_Dialog& d : shown_) n += d.caption == caption;
        return n;
    }
    // The toolkit's message boxes shown.
    int Message_Boxes() const {
        int n = 0;
        for (const Shown_Dialog& d : shown_) n += d.message_box;
        return n;
    }
    const Shown_Dialog* Find(const wxString& caption) const {
        for (const Shown_Dialog& d : shown_)
            if (d.caption == caption) return &d;
        return nullptr;
    }

protected:
    int Enter(wxDialog* dialog) override {
        Shown_Dialog d;
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            d.caption = box->GetCaption();
            d.text = box->GetMessage();
            d.message_box = true;
            shown_.push_back(d);
            if (answers_.empty()) return wxID_OK;
            const int answer = answers_.front();
            answers_.pop_front();
            return answer;
        }
        d.caption = dialog->GetTitle();
        Collect_Text(dialog, d.text);
        shown_.push_back(d);
        return pass_program_dialogs_ ? wxID_NONE : wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    static void Collect_Text(wxWindow* window, wxString& text) {
        for (wxWindow* child : window->GetChildren()) {
            if (auto* label = dynamic_cast<wxStaticText*>(child)) text += label->GetLabel();
            Collect_Text(child, text);
        }
    }

    std::deque<int> answers_;
    bool pass_program_dialogs_ = false;
    std::vector<Shown_Dialog> shown_;
};

}  // namespace kvx_test
