#pragma once
// Opening the program's SSH connection: connect, make sure the remote
// computer is the one the user knows, and log in. A host key is checked
// against the user's known-hosts file before anything else is sent: a known,
// matching key lets the login go on; an unknown key is shown by its SHA-256
// fingerprint and stored only when the user says so; a changed key, or a key
// of another type than the stored one, is always refused. The login tries the
// user's own SSH keys (and agent) first, then the password.
//
// User-interface thread; every wait on the remote computer is bounded.

#include <string>

#include "indi/ui/ssh_session.h"

struct Ssh_Login_Details {
    std::string host;
    int port = 22;  // 1 to 65535; the login refuses any other
    std::string user;
    std::string password;  // never logged
};

// What a login tells the person logging in and asks of them.
class Ssh_Login_View {
public:
    virtual ~Ssh_Login_View() = default;
    virtual void Log(const std::string& text) = 0;
    // The remote computer's key is not in the known-hosts file: true when
    // the user trusts the key with this fingerprint and wants it stored.
    virtual bool Trust_Host_Key(const std::string& host, const std::string& key_type,
                                const std::string& fingerprint) = 0;
};

// A host name or address as the login takes it: letters, digits and
// . - _ : only, not beginning with "-" or ".", at most 253 characters.
bool Is_Valid_Host_Name(const std::string& host);

// The folder of the user's SSH files ("~/.ssh"): the known-hosts file and
// the keys the login offers.
std::string Ssh_Folder();

// How long connecting and each step of the login may wait (seconds).
constexpr long Ssh_Connect_Timeout = 10;

// Connects and logs in. True when ssh is then connected. On failure the
// reason is logged ("SSH: ERROR: " and the text), the session is freed and
// the record is empty again. A record that is connected already is left as
// it is.
bool Ssh_Connect(SSH_Session& ssh, const Ssh_Login_Details& login, Ssh_Login_View& view);
