#pragma once
// A test's stand-in for a user who looks at every window that opens: each
// one is checked with Window_Faults once it has come to rest, and then
// closed as the user would, or answered by an action the test gives.

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "support/layout_checks.h"

namespace kvx_test {

// Presses the window's button of that id as a click does: its handler runs
// (the window's own handler when no such button is shown yet).
inline void Press_Button(wxWindow* window, int id) {
    wxWindow* button = window->FindWindow(id);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button != nullptr ? button : window);
    window->ProcessWindowEvent(event);
}

// Looks at each window that opens over the main window once it has come to
// rest (shown, its size unchanged for a while), records what is wrong with
// it (Window_Faults; Screen_Faults: what of it lies beyond the screen's work
// area; Stacking_Faults: a window waiting for an answer that another covers),
// and closes it as the user would, with its close box, noting a window that
// stays open. It works from a timer, so it also reaches modal dialogs from
// inside their modal loop.
// Windows are followed by weak references: a box made where an earlier one
// lay (one function asking twice, each box on the stack) is a new window.
//
// An action is what the user does in place of closing the next window of its
// title that was looked at: logging in, or turning to a wizard's next page.
// A window still shown after its action is looked at again once it is at rest
// (a wizard's every page). An action that returns true is kept for the window's
// next look too (turning the pages of a book until the last).
class Window_Inspector : public wxEvtHandler {
public:
    struct Action {
        std::string title;
        std::function<bool(wxWindow*)> act;
    };

    explicit Window_Inspector(wxWindow* main, std::vector<Action> actions = {}) : actions_(actions.begin(), actions.end()) {
        for (wxWindow* top : wxTopLevelWindows) known_.emplace_back(top);
        known_.emplace_back(main);
        timer_.SetOwner(this);
        Bind(wxEVT_TIMER, &Window_Inspector::On_Tick, this);
        timer_.Start(20);
    }
    ~Window_Inspector() override { timer_.Stop(); }

    // The titles of the windows looked at, in the order they came.
    const std::vector<std::string>& Titles() const { return titles_; }
    const std::vector<std::string>& Faults() const { return faults_; }
    // The actions not yet taken (a window the test expected never came).
    size_t Actions_Left() const { return actions_.size(); }
    // True once every window it looked at is destroyed (a closed window goes
    // when the toolkit is next idle; one kept hidden for later stays).
    bool All_Destroyed() const {
        for (const wxWeakRef<wxWindow>& window : looked_at_)
            if (window) return false;
        return true;
    }
    // True while a window it found is still open.
    bool Busy() const {
        for (wxWindow* top : wxTopLevelWindows)
            if (!Known(top) && top->IsShown()) return true;
        for (const Closing& c : closing_)
            if (c.window) return true;
        return false;
    }

private:
    struct Seen {
        wxWeakRef<wxWindow> window;
        wxSize size;
        int still_ticks = 0;
    };
    struct Closing {
        wxWeakRef<wxWindow> window;
        int ticks = 0;
    };

    bool Known(wxWindow* top) const {
        for (const wxWeakRef<wxWindow>& k : known_)
            if (k.get() == top) return true;
        return false;
    }
    void Forget(wxWindow* top) {
        known_.erase(std::remove_if(known_.begin(), known_.end(),
                                    [top](const wxWeakRef<wxWindow>& k) { return !k || k.get() == top; }),
                     known_.end());
        seen_.erase(std::remove_if(seen_.begin(), seen_.end(),
                                   [top](const Seen& s) { return !s.window || s.window.get() == top; }),
                    seen_.end());
    }
    Seen& Seen_Of(wxWindow* top) {
        for (Seen& s : seen_)
            if (s.window.get() == top) return s;
        seen_.push_back(Seen{top, wxDefaultSize, 0});
        return seen_.back();
    }

    void On_Tick(wxTimerEvent&) {
        for (auto it = closing_.begin(); it != closing_.end();) {
            wxWindow* top = it->window.get();
            if (top == nullptr || !top->IsShown()) {
                // A box shown again later (one object asking in turn) is a
                // window of its own.
                if (top != nullptr) Forget(top);
                it = closing_.erase(it);
                continue;
            }
            // Every window of the program answers its close box as its Cancel
            // button does (a box with one button, as that button), so one
            // still open now ignored it. Then its own Close, Cancel or OK
            // button is pressed, and at last the test ends it.
            ++it->ticks;
            if (it->ticks == 50) {
                faults_.push_back("\"" + Title(top) + "\": its close box left it open");
                Press_Closing_Button(top);
            }
            if (it->ticks == 150) {
                if (auto* dialog = dynamic_cast<wxDialog*>(top); dialog != nullptr && dialog->IsModal())
                    dialog->EndModal(wxID_CANCEL);
                else
                    top->Destroy();
            }
            ++it;
        }
        for (wxWindow* top : wxTopLevelWindows) {
            if (Known(top) || !top->IsShownOnScreen()) continue;
            // Only the innermost modal dialog takes input; an outer one is
            // looked at once the inner one has gone.
            if (auto* dialog = dynamic_cast<wxDialog*>(top); dialog != nullptr && dialog->IsModal()) {
                bool inner = true;
                for (wxWindow* other : wxTopLevelWindows) {
                    auto* later = dynamic_cast<wxDialog*>(other);
                    if (later != nullptr && later != dialog && later->IsModal() && later->IsShownOnScreen() &&
                        !Known(later) && Opened_After(dialog, later))
                        inner = false;
                }
                if (!inner) continue;
            }
            Seen& seen = Seen_Of(top);
            if (top->GetSize() == seen.size) {
                ++seen.still_ticks;
            } else {
                seen.size = top->GetSize();
                seen.still_ticks = 0;
            }
            // About half a second at rest: the toolkit has laid it out.
            if (seen.still_ticks < 25) continue;
            Inspect(top);
            if (!actions_.empty() && actions_.front().title == Title(top)) {
                const Action action = actions_.front();
                // Looked at again from the start once it has settled.
                Forget(top);
                if (!action.act(top)) actions_.pop_front();
                return;
            }
            known_.emplace_back(top);
            closing_.push_back(Closing{top, 0});
            top->Close();
            return;
        }
    }

    void Inspect(wxWindow* top) {
        looked_at_.emplace_back(top);
        const std::string title = Title(top);
        titles_.push_back(title);
        for (const std::string& fault : Window_Faults(top)) faults_.push_back("\"" + title + "\": " + fault);
        for (const std::string& fault : Screen_Faults(top)) faults_.push_back("\"" + title + "\": " + fault);
        for (const std::string& fault : Stacking_Faults(top)) faults_.push_back("\"" + title + "\": " + fault);
    }

    static void Press_Closing_Button(wxWindow* top) {
        for (const char* label : {"Close", "Cancel", "OK", "Yes"}) {
            std::vector<wxWindow*> controls;
            Shown_Controls(top, controls);
            for (wxWindow* control : controls) {
                auto* button = dynamic_cast<wxButton*>(control);
                if (button == nullptr || button->GetLabelText() != label) continue;
                wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
                return;
            }
        }
    }

    // Windows are listed in the order they were made.
    static bool Opened_After(wxWindow* first, wxWindow* second) {
        bool seen_first = false;
        for (wxWindow* top : wxTopLevelWindows) {
            if (top == first) seen_first = true;
            if (top == second) return seen_first;
        }
        return false;
    }
    static std::string Title(wxWindow* top) { return std::string(top->GetLabel().ToUTF8()); }

    wxTimer timer_;
    std::deque<Action> actions_;
    std::vector<wxWeakRef<wxWindow>> known_;
    std::vector<wxWeakRef<wxWindow>> looked_at_;
    std::vector<Seen> seen_;
    std::vector<Closing> closing_;
    std::vector<std::string> titles_;
    std::vector<std::string> faults_;
};

}  // namespace kvx_test
