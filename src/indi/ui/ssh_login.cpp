/*
 * Takes an SSH session from nothing to logged in within one call of Ssh_Connect. It checks the
 * details, sets the libssh options, connects, turns on keepalive, checks the host key and only
 * then offers keys or a password. The key check must stay ahead of the authentication, or the
 * password could go to a computer the user has not accepted. Messages and the question about a new
 * key go through the view. From ssh_connect on, a failure closes the session, and connected is set
 * last, so a half-finished login does not count as connected.
 */
#include "indi/ui/ssh_login.h"

#include <algorithm>
#include <libssh/libssh.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "core/paths.h"

namespace {

std::string Error_Text(ssh_session session) {
    const char* text = ssh_get_error(session);
    return text != nullptr ? text : "";
}

// The remote computer's key as the user compares it: its type and its
// SHA-256 fingerprint ("SHA256:" and the hash in base 64).
bool Describe_Server_Key(ssh_session session, std::string& type, std::string& fingerprint) {
    ssh_key raw_key = nullptr;
    if (ssh_get_server_publickey(session, &raw_key) != SSH_OK) return false;
    // The smart pointer frees the key on each return below; the hash and the text have their own
    // libssh free functions.
    std::unique_ptr<ssh_key_struct, void (*)(ssh_key)> key(raw_key, ssh_key_free);
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key.get(), SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return false;
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    // The hash is not needed once the text is made. Freeing it before the null check keeps the
    // early return from leaking it.
    ssh_clean_pubkey_hash(&hash);
    if (text == nullptr) return false;
    fingerprint = text;
    ssh_string_free_char(text);
    const char* name = ssh_key_type_to_char(ssh_key_type(key.get()));
    type = name != nullptr ? name : "unknown";
    return true;
}

// A computer that vanishes (switched off, network gone) ends the
// connection within about half a minute instead of leaving a read waiting.
void Watch_Connection(ssh_session session) {
    const int fd = ssh_get_fd(session);
    if (fd < 0) return;
    const int on = 1;
    const int idle = 10;
    const int interval = 5;
    const int probes = 3;
    // After 10 s of silence a probe goes out, then one every 5 s. Keepalive alone would give up
    // after 3 missed probes, at about 10 + 3 * 5 = 25 s, but on Linux this 30 s limit takes over
    // that decision. It also covers sent data that is not acknowledged, when keepalive does not
    // run.
    const unsigned int unacknowledged_ms = 30000;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged_ms, sizeof unacknowledged_ms);
}

// Why a host key that does not match the stored one is refused, and what to do about it.
std::string Refused_Key(const std::string& host, const std::string& why) {
    return "SSH: ERROR: The host key of " + host + why +
           " If the key was changed on purpose, remove the old key of " + host + " from " + Ssh_Folder() +
           "/known_hosts and connect again.";
}

// The host key decides whether the login may go on; logs why not.
bool Check_Host_Key(ssh_session session, const std::string& host, Ssh_Login_View& view) {
    const ssh_known_hosts_e state = ssh_session_is_known_server(session);
    switch (state) {
        case SSH_KNOWN_HOSTS_OK:
            return true;
        case SSH_KNOWN_HOSTS_UNKNOWN:
        // NOT_FOUND means that there is no known-hosts file yet. It is handled like an unknown
        // host, and storing the key creates the file.
        case SSH_KNOWN_HOSTS_NOT_FOUND: {
            std::string type;
            std::string fingerprint;
            if (!Describe_Server_Key(session, type, fingerprint)) {
                view.Log("SSH: ERROR: Unable to read the host key of " + host + ": " + Error_Text(session));
                return false;
            }
            if (!view.Trust_Host_Key(host, type, fingerprint)) {
                view.Log("SSH: ERROR: The host key of " + host + " was not accepted; the login was stopped");
                return false;
            }
            // The key is stored before the login goes on, and a key that cannot be stored stops it
            // even though the user accepted it.
            if (ssh_session_update_known_hosts(session) != SSH_OK) {
                view.Log("SSH: ERROR: Unable to store the host key of " + host + ": " + Error_Text(session));
                return false;
            }
            view.Log("SSH: The host key of " + host + " (" + fingerprint + ") was added to the known hosts");
            return true;
        }
        // A mismatch never reaches Trust_Host_Key: the user has to remove the old key by hand, and
        // cannot simply click it away.
        case SSH_KNOWN_HOSTS_CHANGED:
            view.Log(Refused_Key(host, " has changed since it was stored. Someone may be intercepting the "
                                       "connection, so the login is refused."));
            return false;
        case SSH_KNOWN_HOSTS_OTHER:
            view.Log(Refused_Key(host, " is of another type than the one stored for it, so the login is refused."));
            return false;
        case SSH_KNOWN_HOSTS_ERROR:
        // A state not named above is refused as well, so only the two paths that return true let a
        // login go on.
        default:
            view.Log("SSH: ERROR: Unable to check the host key of " + host + ": " + Error_Text(session));
            return false;
    }
}

}  // namespace

bool Is_Valid_Host_Name(const std::string& host) {
    // all_of is true for an empty text, so emptiness needs its own test. The colon in the set
    // below lets IPv6 addresses such as ::1 through.
    if (host.empty() || host.size() > 253 || host[0] == '-' || host[0] == '.') return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-' || c == '_' || c == ':';
    });
}

std::string Ssh_Folder() {
    return Home_Folder() + "/.ssh";
}

bool Ssh_Connect(SSH_Session& ssh, const Ssh_Login_Details& login, Ssh_Login_View& view) {
    if (ssh.connected) return true;
    if (!Is_Valid_Host_Name(login.host)) {
        view.Log("SSH: ERROR: Invalid host name: it may hold only letters, digits and the characters . - _ :");
        return false;
    }
    // A port the network cannot carry is refused rather than replaced by
    // another: the login would otherwise go to a port the user did not type.
    if (login.port < 1 || login.port > 65535) {
        view.Log("SSH: ERROR: Invalid port: it must be a number from 1 to 65535");
        return false;
    }
    // A record may already hold a session that is not connected; it is used again instead of being
    // replaced, which would leak it.
    if (ssh.session == nullptr) ssh.session = ssh_new();
    if (ssh.session == nullptr) {
        view.Log("SSH: ERROR: Unable to make an SSH session");
        return false;
    }
    ssh_session session = ssh.session;
    const int verbosity = SSH_LOG_PROTOCOL;
    const int port = login.port;
    // ssh_options_set takes untyped pointers, so each variable must have the type libssh reads for
    // that option; the timeout is read as a long.
    const long timeout = Ssh_Connect_Timeout;
    const std::string folder = Ssh_Folder();
    ssh_options_set(session, SSH_OPTIONS_HOST, login.host.c_str());
    ssh_options_set(session, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    ssh_options_set(session, SSH_OPTIONS_PORT, &port);
    // libssh looks for the known-hosts file and the default keys in this folder, which is also the
    // one Refused_Key names to the user.
    ssh_options_set(session, SSH_OPTIONS_SSH_DIR, folder.c_str());
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
    // With no user set, libssh logs in under the name of the local account.
    if (!login.user.empty()) ssh_options_set(session, SSH_OPTIONS_USER, login.user.c_str());

    if (ssh_connect(session) != SSH_OK) {
        // The error text belongs to the session, so it has to be read before Ssh_Close.
        view.Log("SSH: ERROR: " + Error_Text(session));
        Ssh_Close(ssh);
        return false;
    }
    Watch_Connection(session);
    if (!Check_Host_Key(session, login.host, view)) {
        Ssh_Close(ssh);
        return false;
    }
    // Keys first, so that no password is sent where a key will do.
    int result = ssh_userauth_publickey_auto(session, nullptr, nullptr);
    // Any result short of success, a partial one included, leads to the password. The null user
    // name makes libssh take the one set in the options.
    if (result != SSH_AUTH_SUCCESS) result = ssh_userauth_password(session, nullptr, login.password.c_str());
    if (result != SSH_AUTH_SUCCESS) {
        view.Log("SSH: ERROR: " + Error_Text(session));
        Ssh_Close(ssh);
        return false;
    }
    // Protocol lines are for the login only.
    ssh_set_log_level(SSH_LOG_NOLOG);
    view.Log("SSH: Connected");
    // Set only after the whole login, because the check at the top of this function returns true
    // on this flag alone.
    ssh.connected = true;
    return true;
}
