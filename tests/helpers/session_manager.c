// The smallest X session manager (XSMP, through libSM) that a logout needs, for the tests to
// end a session under the program:
//   session_manager ADDRESS_FILE
// It writes its address, the value for SESSION_MANAGER, to ADDRESS_FILE, then takes commands
// from standard input, one a line, and says on standard output what the client did:
//   logout   asks the client to save before a shutdown (SaveYourself, no interaction);
//            prints "saved" once the client says it has
//   die      tells the client to end; prints "closed" once it has closed its connection
// and prints "registered" once a client has registered. Anyone on this machine may connect.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Caps the listeners that are polled and named in the address file. It also sizes the poll set: 1
// for standard input + 8 listeners + 16 connections = 25 entries.
#define MAX_LISTENERS 8

// The client that commands go to: the one that registered last, or NULL before the first
// registration and once that client has closed.
static SmsConn client;

// Flushes each word, because standard output to a pipe is block-buffered and a waiting test would
// not see it.
static void say(const char *what)
{
    printf("%s\n", what);
    fflush(stdout);
}

// Ignores any earlier ID the client offers and gives it a new one. The connection becomes the
// target of commands only after the reply, so "registered" means a command can follow.
static Status on_register(SmsConn conn, SmPointer data, char *previous_id)
{
    (void)data;
    (void)previous_id;
    char *id = SmsGenerateClientID(conn);
    if (!id)
        return 0;
    SmsRegisterClientReply(conn, id);
    free(id);
    client = conn;
    say("registered");
    return 1;
}

// Grants interaction at once; there is no queue among several clients.
static void on_interact_request(SmsConn conn, SmPointer data, int type)
{
    (void)data;
    (void)type;
    SmsInteract(conn);
}

static void on_interact_done(SmsConn conn, SmPointer data, Bool cancel)
{
    (void)conn;
    (void)data;
    (void)cancel;
}

// Answers a save the client itself asked for by sending the same request back to it alone,
// whatever `global` says. Its end is reported by on_save_done like that of a logout.
static void on_save_request(SmsConn conn, SmPointer data, int type, Bool shutdown, int style,
                            Bool fast, Bool global)
{
    (void)data;
    (void)global;
    SmsSaveYourself(conn, type, shutdown, style, fast);
}

// Lets the second phase begin at once, without waiting for other clients to finish their first.
static void on_phase2_request(SmsConn conn, SmPointer data)
{
    (void)data;
    SmsSaveYourselfPhase2(conn);
}

static void on_save_done(SmsConn conn, SmPointer data, Bool success)
{
    (void)conn;
    (void)data;
    say(success ? "saved" : "save failed");
}

// The ICE connection is fetched first, since SmsCleanUp frees `conn`. With shutdown negotiation
// off, IceCloseConnection closes without asking the other side. After the cleanup `conn` is only
// compared, never followed.
static void on_close(SmsConn conn, SmPointer data, int count, char **reasons)
{
    (void)data;
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    if (conn == client)
        client = NULL;
    say("closed");
}

// The callback owns the properties and their array, so both are freed; nothing is stored.
static void on_set_properties(SmsConn conn, SmPointer data, int count, SmProp **props)
{
    (void)conn;
    (void)data;
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    free(props);
}

static void on_delete_properties(SmsConn conn, SmPointer data, int count, char **names)
{
    (void)conn;
    (void)data;
    for (int i = 0; i < count; ++i)
        free(names[i]);
    free(names);
}

// Replies with an empty list, as on_set_properties keeps nothing; the client waits for some reply.
static void on_get_properties(SmsConn conn, SmPointer data)
{
    (void)data;
    SmsReturnProperties(conn, 0, NULL);
}

// libSM calls this for each client that starts the protocol. The mask must name every callback
// filled in here. The memset leaves each manager_data NULL, which is what the handlers receive as
// `data`.
static Status on_new_client(SmsConn conn, SmPointer data, unsigned long *mask,
                            SmsCallbacks *callbacks, char **failure)
{
    (void)conn;
    (void)data;
    (void)failure;
    memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = on_register;
    callbacks->interact_request.callback = on_interact_request;
    callbacks->interact_done.callback = on_interact_done;
    callbacks->save_yourself_request.callback = on_save_request;
    callbacks->save_yourself_phase2_request.callback = on_phase2_request;
    callbacks->save_yourself_done.callback = on_save_done;
    callbacks->close_connection.callback = on_close;
    callbacks->set_properties.callback = on_set_properties;
    callbacks->delete_properties.callback = on_delete_properties;
    callbacks->get_properties.callback = on_get_properties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
            | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask
            | SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask
            | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
            | SmsGetPropertiesProcMask;
    return 1;
}

// Accepts every host. It serves both the protocol setup, through SmsInitialize, and the connection
// setup on each listener.
static Bool anyone(char *host)
{
    (void)host;
    return True;
}

static void command(const char *line)
{
    if (!client) {
        fprintf(stderr, "session_manager: no client for \"%s\"\n", line);
        return;
    }
    if (strcmp(line, "logout") == 0)
        SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleNone, False);
    else if (strcmp(line, "die") == 0)
        SmsDie(client);
    else
        fprintf(stderr, "session_manager: unknown command \"%s\"\n", line);
    // Sends what is still buffered before the loop returns to a poll without a timeout.
    IceFlush(SmsGetIceConnection(client));
}

// Ends with 2 for wrong usage, 1 when setup or poll fails, and 0 when standard input ends.
int main(int argc, char *argv[])
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s ADDRESS_FILE\n", argv[0]);
        return 2;
    }
    char error[256] = "";
    if (!SmsInitialize("farbwacht-tests", "1", on_new_client, NULL, anyone, sizeof error, error)) {
        fprintf(stderr, "session_manager: %s\n", error);
        return 1;
    }
    int listener_count = 0;
    IceListenObj *listeners = NULL;
    if (!IceListenForConnections(&listener_count, &listeners, sizeof error, error)) {
        fprintf(stderr, "session_manager: %s\n", error);
        return 1;
    }
    if (listener_count > MAX_LISTENERS)
        listener_count = MAX_LISTENERS;
    for (int i = 0; i < listener_count; ++i)
        IceSetHostBasedAuthProc(listeners[i], anyone);
    // Written only once the listeners exist, so a client that reads the address can connect even
    // before the loop first accepts. fclose is part of the check because buffered output may fail
    // only there.
    char *address = IceComposeNetworkIdList(listener_count, listeners);
    FILE *file = fopen(argv[1], "w");
    if (!file || fprintf(file, "%s\n", address) < 0 || fclose(file) != 0) {
        perror(argv[1]);
        return 1;
    }
    free(address);

    IceConn connections[16];
    int connection_count = 0;
    char line[64];
    size_t line_length = 0;
    for (;;) {
        // Rebuilt each turn in a fixed order that the index sums below rely on. With 2 listeners
        // and 3 connections, input is entry 0, the listeners 1 and 2, the connections 3 to 5, and
        // n is 6.
        struct pollfd fds[1 + MAX_LISTENERS + 16];
        int n = 0;
        fds[n++] = (struct pollfd){.fd = STDIN_FILENO, .events = POLLIN};
        for (int i = 0; i < listener_count; ++i)
            fds[n++] = (struct pollfd){.fd = IceGetListenConnectionNumber(listeners[i]),
                                       .events = POLLIN};
        for (int i = 0; i < connection_count; ++i)
            fds[n++] = (struct pollfd){.fd = IceConnectionNumber(connections[i]), .events = POLLIN};
        if (poll(fds, n, -1) < 0)
            return 1;
        if (fds[0].revents) {
            char byte;
            // Reads single bytes past stdio, whose buffer could hold a second command that poll
            // would no longer report.
            if (read(STDIN_FILENO, &byte, 1) != 1)
                return 0; // the test has ended
            if (byte == '\n') {
                line[line_length] = '\0';
                command(line);
                line_length = 0;
            } else if (line_length + 1 < sizeof line) {
                // Stores at most 63 characters, leaving line[63] for the terminator; the rest of a
                // longer line is dropped.
                line[line_length++] = byte;
            }
        }
        for (int i = 0; i < listener_count; ++i) {
            if (!fds[1 + i].revents || connection_count == 16)
                continue;
            IceAcceptStatus status;
            IceConn connection = IceAcceptConnection(listeners[i], &status);
            if (connection)
                connections[connection_count++] = connection;
        }
        for (int i = 0; i < connection_count; ++i) {
            if (!fds[1 + listener_count + i].revents)
                continue;
            IceConn connection = connections[i];
            // A connection still being set up answers with messages of its own.
            if (IceConnectionStatus(connection) == IceConnectPending) {
                IceProcessMessages(connection, NULL, NULL);
                continue;
            }
            // on_close runs inside this call and closes the connection itself, so only an I/O
            // error leaves it to be closed here.
            const IceProcessMessagesStatus status = IceProcessMessages(connection, NULL, NULL);
            if (status == IceProcessMessagesIOError)
                IceCloseConnection(connection);
            if (status != IceProcessMessagesSuccess)
                connections[i--] = connections[--connection_count];
        }
    }
}
