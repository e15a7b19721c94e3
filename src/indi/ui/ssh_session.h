#pragma once
// The program's one SSH connection to a remote computer. The main window
// keeps it, the SSH login opens and closes it, and the INDI configurator runs
// its remote commands and file copies over it. Its file-transfer session
// belongs to the connection and is freed with it, so nothing can use a file
// transfer made on a connection that has since gone.
//
// User-interface thread, except while the configurator's file copy runs (the
// configurator then keeps every other user of the record waiting behind an
// application-modal window).

struct ssh_session_struct;
struct sftp_session_struct;

struct SSH_Session {
    ssh_session_struct* session = nullptr;
    bool connected = false;
    // Made on the first remote file copy; null until then.
    sftp_session_struct* sftp = nullptr;
};

// Frees the file-transfer session, disconnects and frees the connection.
// Afterwards the record is empty and not connected; an empty record is left
// as it is.
void Ssh_Close(SSH_Session& ssh);
