// The only places that touch the system's socket start-up, error and close.
#pragma once

// Starts the socket interface (nothing to do on Linux); 0 on success.
int sock_init();
// Ends the socket interface once (nothing to do on Linux); 0.
int sock_clean();
// The calling thread's last socket error.
int sock_errno();
// Closes a system socket; 0 on success, -1 on failure.
int soclose(int socket);
