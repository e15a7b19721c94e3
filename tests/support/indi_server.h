#pragma once
// An INDI server of a test's own: Debian's indiserver with the given drivers
// (the simulators indi_simulator_ccd, _telescope, _focus, _wheel, or any
// other program), on a free loopback port, with its control FIFO and local
// socket in a private folder, so that tests running side by side never meet.
// The server's home folder is the private folder, so the drivers' saved
// configurations stay there. The server and its drivers are stopped by
// process id when the object ends, also when the test fails; should the test
// program die, the kernel ends the server with it.
//
//     kvx_test::Indi_Test_Server server({"indi_simulator_focus"});
//     ASSERT_TRUE(server.Started()) << server.Error();
//     client.Connect_Server(server.Host(), server.Port());
//     server.Send("stop indi_simulator_focus\n");  // a line for the FIFO
//     server.Stop();                               // the server going away
//
// Make it on the thread that lives longest in the test (the main thread).

#include <string>
#include <sys/types.h>
#include <vector>

namespace kvx_test {

class Indi_Test_Server {
public:
    explicit Indi_Test_Server(const std::vector<std::string>& drivers);
    // The same, trying the given port first (for the tests of this class).
    Indi_Test_Server(const std::vector<std::string>& drivers, int first_port);
    ~Indi_Test_Server();
    Indi_Test_Server(const Indi_Test_Server&) = delete;
    Indi_Test_Server& operator=(const Indi_Test_Server&) = delete;

    // True once the server listens on its port (its own log says so: another
    // server already on the port answers too); otherwise Error says why.
    bool Started() const { return pid_ > 0; }
    const std::string& Error() const { return error_; }

    std::string Host() const { return "127.0.0.1"; }
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    const std::string& Fifo_Path() const { return fifo_; }
    // The private folder (removed at the end) for a test's own files.
    const std::string& Folder() const { return folder_; }

    // Writes one line (ended by "\n") into the server's control FIFO.
    bool Send(const std::string& line);
    // Ends the server and its drivers now.
    void Stop();
    // What the server wrote to its standard output and standard error.
    std::string Log_Text() const;

    // A loopback TCP port that nothing listens on at this moment.
    static int Free_Port();

private:
    bool Start_Once(const std::vector<std::string>& drivers, int port);

    std::string folder_;
    std::string fifo_;
    std::string socket_;
    std::string log_;
    std::string error_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace kvx_test
