/*
 * Tears the connection record down from the inside out: sftp_free still uses the session, so it
 * runs before ssh_disconnect and ssh_free.
 */
#include "indi/ui/ssh_session.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

void Ssh_Close(SSH_Session& ssh) {
    if (ssh.sftp != nullptr) {
        sftp_free(ssh.sftp);
        ssh.sftp = nullptr;
    }
    if (ssh.session != nullptr) {
        ssh_disconnect(ssh.session);
        ssh_free(ssh.session);
        ssh.session = nullptr;
    }
    ssh.connected = false;
}
