/*
 * Runs commands and copies files on a remote computer through libssh. Run, Start_Detached,
 * Write_Fifo and List_Processes build a shell line and pass it to Run_Command, which opens a
 * channel, collects the output and fetches the exit status. Both process searches filter what
 * List_Processes returns. Copy_File goes another way, over an SFTP session kept in the shared
 * connection record for later copies. Failures of the connection are thrown, while a remote
 * program's exit status is handed back by Run_Command, Run and Start_Detached.
 */
#include "indi/ui/ssh_server_host.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <memory>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "indi/ui/private_files.h"
#include "indi/ui/shell_quote.h"

namespace {

using Clock = std::chrono::steady_clock;

// libssh keeps the last error in the session, so the text has to be fetched before another call on
// the session replaces it.
std::string Error_Text(ssh_session session) {
    const char* text = ssh_get_error(session);
    return text != nullptr ? text : "";
}

// The session answers at once while the object lives, so that every wait on
// the remote computer is one of this file's own, bounded ones.
class Non_Blocking {
public:
    explicit Non_Blocking(ssh_session session) : session_(session) { ssh_set_blocking(session_, 0); }
    // Blocking mode is put back because Copy_File makes its SFTP calls on the same session and
    // takes each answer as final.
    ~Non_Blocking() { ssh_set_blocking(session_, 1); }
    Non_Blocking(const Non_Blocking&) = delete;
    Non_Blocking& operator=(const Non_Blocking&) = delete;

private:
    ssh_session session_;
};

// A channel that is closed and freed when it goes out of scope.
class Channel {
public:
    explicit Channel(ssh_channel channel) : channel_(channel) {}
    // Close comes before free; a channel that was not opened or is already closed is just freed.
    ~Channel() {
        if (channel_ == nullptr) return;
        if (ssh_channel_is_open(channel_)) ssh_channel_close(channel_);
        ssh_channel_free(channel_);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ssh_channel Get() const { return channel_; }

private:
    ssh_channel channel_;
};

// Waits a little for the remote computer; throws once the deadline is past.
void Wait_For_Server(ssh_session session, Clock::time_point deadline) {
    // Whole milliseconds are counted, so less than one left is already too late. With 10000 ms
    // left the poll lasts at most 50 ms, with 20 ms left at most 20. Its result is not needed,
    // since the caller asks libssh again either way.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw std::runtime_error("The remote computer did not answer in time");
    // Short waits: the library may also have something of its own to send.
    pollfd ready = {ssh_get_fd(session), POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
}

// Repeats a call that answers SSH_AGAIN until it gives another answer.
template <class Call>
int Until_Answered(ssh_session session, Clock::time_point deadline, Call call) {
    // The call is made before the clock is looked at, so it runs at least once, and it must be one
    // that can be repeated with the same arguments.
    for (;;) {
        const int result = call();
        if (result != SSH_AGAIN) return result;
        Wait_For_Server(session, deadline);
    }
}

// A line of "ps -o pid=,uid=,args=": the id, the user id, the command line.
std::vector<std::string> Split_Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

unsigned Ssh_Server_Host::Run_Command(const std::string& command, std::string& output) {
    if (!Is_Connected()) throw Host_Not_Connected{};
    ssh_set_log_level(SSH_LOG_NOLOG);
    ssh_session session = ssh_.session;
    // One deadline covers opening, starting, reading and the exit status together; the steps do
    // not each get the full limit.
    const Clock::time_point deadline = Clock::now() + run_limit_;
    Non_Blocking answering_at_once(session);

    // Declared after the blocking guard so that it is destroyed first: the channel is closed while
    // the session still answers at once, also when an exception leaves the function.
    Channel channel(ssh_channel_new(session));
    if (channel.Get() == nullptr) throw std::runtime_error("SSH Channel is null");
    int result = Until_Answered(session, deadline, [&] { return ssh_channel_open_session(channel.Get()); });
    if (result != SSH_OK) {
        const std::string text = Error_Text(session);
        throw std::runtime_error(text.empty() ? "Is SSH Connected?" : text);
    }
    result = Until_Answered(session, deadline,
                            [&] { return ssh_channel_request_exec(channel.Get(), command.c_str()); });
    if (result != SSH_OK) throw std::runtime_error(Error_Text(session));

    // Output is read to its end even past the limit, as a command whose output is left unread
    // would stall. With 1040000 bytes kept, a block of 20000 adds 8576 and later blocks add
    // nothing.
    std::vector<char> buffer(65536);
    size_t kept = 0;
    bool first = true;
    for (;;) {
        const int got = ssh_channel_read_nonblocking(channel.Get(), buffer.data(),
                                                     static_cast<uint32_t>(buffer.size()), 0);
        if (got > 0) {
            const size_t take = std::min(static_cast<size_t>(got), Output_Limit - kept);
            output.append(buffer.data(), take);
            kept += take;
            first = false;
            continue;
        }
        if (got == SSH_EOF || ssh_channel_is_eof(channel.Get())) break;
        if (got == SSH_ERROR) {
            // An error before any output fails the call. After some output it just ends the
            // reading, and the loop below decides between an exit status and a lost connection.
            if (first) throw std::runtime_error(Error_Text(session));
            break;
        }
        Wait_For_Server(session, deadline);
    }

    // The exit status comes after the output; a channel closed without one
    // gives -1.
    for (;;) {
        // The status is asked for first because it may have arrived together with the close of the
        // channel or the connection; testing those first would lose it.
        const int status = ssh_channel_get_exit_status(channel.Get());
        if (status != -1) return static_cast<unsigned>(status);
        if (ssh_is_connected(session) == 0) throw std::runtime_error(Error_Text(session));
        if (ssh_channel_is_closed(channel.Get())) return static_cast<unsigned>(-1);
        Wait_For_Server(session, deadline);
    }
}

// Input comes from /dev/null, so a program that reads it sees the end at once instead of waiting.
// Error output is merged or thrown away by the remote shell, since Run_Command reads standard
// output alone.
unsigned Ssh_Server_Host::Run(const std::vector<std::string>& args, std::string& output, bool join_stderr) {
    if (args.empty() || args[0].empty()) throw std::runtime_error("Command failed: no program given");
    return Run_Command(Shell_Command(args) + " </dev/null" + (join_stderr ? " 2>&1" : " 2>/dev/null"), output);
}

// Returns 127 when the program is not found. Otherwise the status is that of putting it in the
// background, which does not tell whether the program kept running.
unsigned Ssh_Server_Host::Start_Detached(const std::vector<std::string>& args,
                                         const std::vector<std::string>& environment) {
    if (args.empty() || args[0].empty()) throw std::runtime_error("Command failed: no program given");
    // A missing program is told apart from a started one, as a shell would.
    const std::string program = Shell_Quote(args[0]);
    // A name with a slash must be a regular, executable file; a bare name is looked up by the
    // remote shell. So /usr/bin/indiserver gets the two file tests and indiserver gets command -v.
    std::string command = args[0].find('/') != std::string::npos
                              ? "[ -f " + program + " ] && [ -x " + program + " ] || exit 127; "
                              : "command -v " + program + " >/dev/null 2>&1 || exit 127; ";
    if (!environment.empty()) {
        for (const std::string& entry : environment) {
            // Without an equals sign substr takes the whole entry, and the first test below
            // refuses it. LANG=C passes, 2X=1 and =C do not. Names are checked because export
            // would read an entry starting with a dash as an option; values may be anything, as
            // Shell_Command quotes them.
            const size_t equals = entry.find('=');
            const std::string name = entry.substr(0, equals);
            const bool valid_name =
                equals != std::string::npos && !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
                std::all_of(name.begin(), name.end(), [](char c) {
                    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
                });
            if (!valid_name) throw std::runtime_error("Command failed: invalid environment entry");
        }
        command += "export " + Shell_Command(environment) + "; ";
    }
    // In the background with nothing of the channel's, so that the command
    // line ends at once and the server outlives the session.
    command += "nohup -- " + Shell_Command(args) + " </dev/null >/dev/null 2>&1 &";
    std::string output;
    return Run_Command(command, output);
}

// Takes "812 1000 /usr/bin/indiserver -v" apart into 812, 1000, the command line and its two
// words. entry is written after the last test, so a refused line leaves it unchanged. An argument
// that contains blanks comes out as several words.
bool Parse_Process_Line(const std::string& line, Process_Listing_Entry& entry) {
    std::istringstream in(line);
    long pid = 0;
    long uid = 0;
    if (!(in >> pid >> uid)) return false;
    std::string args;
    std::getline(in, args);
    const size_t start = args.find_first_not_of(' ');
    args = start == std::string::npos ? std::string() : args.substr(start);
    // ps shows the words of a command line joined by blanks; a command of
    // blanks alone names no program.
    std::vector<std::string> words;
    std::istringstream split(args);
    for (std::string word; split >> word;) words.push_back(word);
    if (words.empty()) return false;
    entry.pid = pid;
    entry.uid = uid;
    entry.command_line = std::move(args);
    entry.words = std::move(words);
    return true;
}

std::vector<Host_Process> Ssh_Server_Host::List_Processes(long& query_pid, std::vector<std::string>& lines) {
    // The listing replaces the shell, so that its own id is the shell's.
    std::string output;
    // exec keeps the process id, so the number echo prints is the one ps has in its own listing.
    // The doubled w stops ps from cutting long command lines.
    const unsigned code = Run_Command("echo $$; id -u; exec ps -ww -eo pid=,uid=,args= </dev/null 2>/dev/null", output);
    lines = Split_Lines(output);
    long me = -1;
    if (code != 0 || lines.size() < 2 || !(std::istringstream(lines[0]) >> query_pid) ||
        !(std::istringstream(lines[1]) >> me))
        throw std::runtime_error("Unable to list the processes of the remote computer");
    std::vector<Host_Process> processes;
    std::vector<std::string> command_lines;
    // The first two lines are the process id and the user id. A line that does not parse is left
    // out of both vectors, so lines[i] remains the command line of processes[i], which
    // Find_Processes_Containing depends on.
    for (size_t i = 2; i < lines.size(); ++i) {
        Process_Listing_Entry entry;
        if (!Parse_Process_Line(lines[i], entry)) continue;
        Host_Process process;
        process.pid = entry.pid;
        process.own = entry.uid == me;
        process.args = std::move(entry.words);
        processes.push_back(std::move(process));
        command_lines.push_back(std::move(entry.command_line));
    }
    lines = command_lines;
    return processes;
}

std::vector<Host_Process> Ssh_Server_Host::Find_Processes(const std::string& program) {
    long query_pid = 0;
    std::vector<std::string> lines;
    std::vector<Host_Process> found;
    for (Host_Process& process : List_Processes(query_pid, lines)) {
        // Parse_Process_Line refuses lines without a word, so args[0] exists. Without a slash
        // rfind gives npos, and npos + 1 is 0, so the whole word is compared; /usr/bin/indiserver
        // is compared as indiserver.
        const std::string& first = process.args[0];
        if (first.substr(first.rfind('/') + 1) == program) found.push_back(std::move(process));
    }
    return found;
}

std::vector<Host_Process> Ssh_Server_Host::Find_Processes_Containing(const std::string& text) {
    long query_pid = 0;
    std::vector<std::string> lines;
    std::vector<Host_Process> processes = List_Processes(query_pid, lines);
    std::vector<Host_Process> found;
    // The listing's own ps is left out, as its command line could contain the text too.
    for (size_t i = 0; i < processes.size(); ++i)
        if (processes[i].pid != query_pid && lines[i].find(text) != std::string::npos)
            found.push_back(std::move(processes[i]));
    return found;
}

// The line is written as it stands, so a newline the reader needs has to be in it already.
void Ssh_Server_Host::Write_Fifo(const std::string& path, const std::string& line) {
    // One write of at most PIPE_BUF bytes reaches the reader whole.
    if (line.size() > PIPE_BUF) throw std::runtime_error("The command for the INDI server is too long");
    // Only a FIFO of this user, not a link; opening it waits for a reader,
    // which timeout bounds.
    static const std::string script =
        "[ -p \"$1\" ] && [ ! -h \"$1\" ] && [ -O \"$1\" ] || exit 3; printf '%s' \"$2\" > \"$1\"";
    std::string output;
    // The word sh after the script becomes $0, so path is $1 and line is $2; as arguments they are
    // not read as shell code. timeout itself exits with 124 when the time runs out.
    const unsigned code = Run_Command("timeout " + std::to_string(Fifo_Wait_Seconds) + " sh -c " +
                                          Shell_Quote(script) + " sh " + Shell_Command({path, line}) +
                                          " </dev/null 2>/dev/null",
                                      output);
    if (code == 0) return;
    if (code == 124) throw std::runtime_error("No INDI server reads the control FIFO " + path);
    if (code == 3) throw std::runtime_error("The control FIFO " + path + " is not a FIFO of this user");
    throw std::runtime_error("Unable to write to the control FIFO " + path + " (exit code " +
                             std::to_string(code) + ")");
}

void Ssh_Server_Host::Copy_File(const std::string& from, const std::string& to) {
    if (!Is_Connected()) throw Host_Not_Connected{};
    ssh_set_log_level(SSH_LOG_NOLOG);
    ssh_session session = ssh_.session;
    // Set up once per connection. The pointer goes into the record after sftp_init has succeeded,
    // so a half-made session is not used by the next copy; from then on Ssh_Close frees it.
    if (ssh_.sftp == nullptr) {
        sftp_session sftp = sftp_new(session);
        if (sftp == nullptr) throw std::runtime_error(Error_Text(session));
        if (sftp_init(sftp) != SSH_OK) {
            const std::string text = Error_Text(session);
            sftp_free(sftp);
            throw std::runtime_error(text);
        }
        ssh_.sftp = sftp;
    }
    // Opened before the local file, so a remote file that cannot be opened leaves the target
    // untouched.
    std::unique_ptr<sftp_file_struct, int (*)(sftp_file)> file(sftp_open(ssh_.sftp, from.c_str(), O_RDONLY, 0),
                                                               sftp_close);
    if (!file) throw std::runtime_error(Error_Text(session));

    const int fd = Open_Private_File(to);
    // Closes the descriptor when an exception ends the copy. It is set to -1 before the checked
    // close at the end, since a second close could hit a descriptor opened elsewhere in the
    // meantime.
    std::unique_ptr<int, void (*)(int*)> target(new int(fd), [](int* held) {
        if (*held >= 0) ::close(*held);
        delete held;
    });
    std::vector<char> block(16384);
    size_t copied = 0;
    for (;;) {
        const ssize_t got = sftp_read(file.get(), block.data(), block.size());
        if (got < 0) throw std::runtime_error(Error_Text(session));
        if (got == 0) break;
        copied += static_cast<size_t>(got);
        // Tested before writing, so the block that passes the limit does not reach the target.
        if (copied > Copy_Limit) throw std::runtime_error("Unable to read " + from + " (the file is too large)");
        Write_All(fd, block.data(), static_cast<size_t>(got), to);
    }
    *target = -1;
    // A late write error can show up at close, so its result is checked.
    if (::close(fd) != 0) throw std::runtime_error("Unable to write " + to);
}
