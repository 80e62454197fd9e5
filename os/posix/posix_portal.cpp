// The desktop portal's file chooser, reached over the session bus with
// libdbus: one OpenFile call, then the Response signal on its request object.
// Every call on the bus has a time limit, so a bus that takes the connection
// and never answers costs seconds; only the user's own choice is waited for
// without one.
#include "os/posix/posix_portal.h"

#include "base/base_memory.h"

#include <dbus/dbus.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

static const char PORTAL_NAME[] = "org.freedesktop.portal.Desktop";
static const char PORTAL_OBJECT[] = "/org/freedesktop/portal/desktop";
static const char PORTAL_FILE_CHOOSER[] = "org.freedesktop.portal.FileChooser";
static const char PORTAL_REQUEST[] = "org.freedesktop.portal.Request";
static const char PORTAL_REQUEST_PREFIX[] = "/org/freedesktop/portal/desktop/request/";

// The Response codes of a request.
static const dbus_uint32_t PORTAL_RESPONSE_SUCCESS = 0;

// How long the bus may take to let us in and to answer one of its own calls;
// the portal's OpenFile may first have to start the portal.
static const int PORTAL_BUS_TIMEOUT_MS = 5000;
static const int PORTAL_OPEN_TIMEOUT_MS = 25000;

static i64 portal_now_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (i64)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Told once per call of the dialog: the bus is there but does not answer.
static void portal_tell_silent_bus(const char *what) {
    printf("* WARNING * The session bus did not answer %s in time; the desktop portal is not used.\n", what);
    fflush(stdout);
}

// Sends the call (taking it) and waits at most timeout_ms for the reply; null
// when there is none, after telling why when the time ran out.
static DBusMessage *portal_call(DBusConnection *connection, DBusMessage *call, int timeout_ms, const char *what) {
    if (!call) return nullptr;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection, call, timeout_ms, &error);
    dbus_message_unref(call);
    if (!reply && dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY)) portal_tell_silent_bus(what);
    dbus_error_free(&error);
    return reply;
}

// A call to the bus itself with one string argument, or none.
static DBusMessage *portal_bus_call(const char *method, const char *argument) {
    DBusMessage *call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, method);
    if (call && argument && !dbus_message_append_args(call, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID)) {
        dbus_message_unref(call);
        return nullptr;
    }
    return call;
}

// Authenticates and says Hello, as dbus_bus_register does, but within the
// time limit: libdbus itself waits for authentication without one.
static bool portal_register(DBusConnection *connection) {
    i64 deadline = portal_now_ms() + PORTAL_BUS_TIMEOUT_MS;
    while (!dbus_connection_get_is_authenticated(connection)) {
        i64 left = deadline - portal_now_ms();
        if (!dbus_connection_get_is_connected(connection)) return false;
        if (left <= 0) {
            portal_tell_silent_bus("the connection");
            return false;
        }
        dbus_connection_read_write(connection, (int)left);
    }
    DBusMessage *reply = portal_call(connection, portal_bus_call("Hello", nullptr), PORTAL_BUS_TIMEOUT_MS, "Hello");
    const char *name = nullptr;
    bool registered = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
                      dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
                      dbus_bus_set_unique_name(connection, name);
    if (reply) dbus_message_unref(reply);
    return registered;
}

// Connects privately to the session bus. Only an address the session names is
// used (the environment, else the usual socket in the runtime folder): libdbus
// would otherwise start a bus of its own to have one.
static DBusConnection *portal_connect_session_bus() {
    char runtime_address[512];
    const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !address[0]) {
        const char *runtime = getenv("XDG_RUNTIME_DIR");
        if (!runtime || !runtime[0]) return nullptr;
        char socket_path[400];
        snprintf(socket_path, sizeof socket_path, "%s/bus", runtime);
        struct stat info;
        if (stat(socket_path, &info) != 0 || !S_ISSOCK(info.st_mode)) return nullptr;
        char *escaped = dbus_address_escape_value(socket_path);
        if (!escaped) return nullptr;
        int written = snprintf(runtime_address, sizeof runtime_address, "unix:path=%s", escaped);
        dbus_free(escaped);
        if (written < 0 || written >= (int)sizeof runtime_address) return nullptr;
        address = runtime_address;
    }
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *connection = dbus_connection_open_private(address, &error);
    if (!connection) {
        dbus_error_free(&error);
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    if (!portal_register(connection)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        return nullptr;
    }
    return connection;
}

static bool portal_add_match(DBusConnection *connection, const char *rule) {
    DBusMessage *reply = portal_call(connection, portal_bus_call("AddMatch", rule), PORTAL_BUS_TIMEOUT_MS, "AddMatch");
    bool added = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
    if (reply) dbus_message_unref(reply);
    return added;
}

// Appends one {sv} entry whose value is a boolean or a string.
static bool portal_append_option(DBusMessageIter *options, const char *key, int type, const void *value) {
    const char signature[2] = {(char)type, 0};
    DBusMessageIter entry, variant;
    return dbus_message_iter_open_container(options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant) &&
           dbus_message_iter_append_basic(&variant, type, value) &&
           dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(options, &entry);
}

// The folder goes as a byte array with its zero byte, as the portal wants it.
static bool portal_append_folder_option(DBusMessageIter *options, const char *folder) {
    const char *key = "current_folder";
    DBusMessageIter entry, variant, bytes;
    const unsigned char *data = (const unsigned char *)folder;
    return dbus_message_iter_open_container(options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "ay", &variant) &&
           dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "y", &bytes) &&
           dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, (int)strlen(folder) + 1) &&
           dbus_message_iter_close_container(&variant, &bytes) &&
           dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(options, &entry);
}

// The OpenFile call: no parent window and no title, as the other dialogs have.
static DBusMessage *portal_make_open_call(const char *token, const char *initial_folder, bool multiple,
                                          bool directory) {
    DBusMessage *call = dbus_message_new_method_call(PORTAL_NAME, PORTAL_OBJECT, PORTAL_FILE_CHOOSER, "OpenFile");
    if (!call) return nullptr;
    const char *parent_window = "", *title = "";
    dbus_bool_t several = multiple ? TRUE : FALSE, folders = directory ? TRUE : FALSE;
    DBusMessageIter arguments, options;
    dbus_message_iter_init_append(call, &arguments);
    bool built = dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &parent_window) &&
                 dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &title) &&
                 dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options);
    if (built) {
        built = portal_append_option(&options, "handle_token", DBUS_TYPE_STRING, &token) &&
                portal_append_option(&options, "multiple", DBUS_TYPE_BOOLEAN, &several) &&
                portal_append_option(&options, "directory", DBUS_TYPE_BOOLEAN, &folders) &&
                (!initial_folder || portal_append_folder_option(&options, initial_folder));
        built = dbus_message_iter_close_container(&arguments, &options) && built;
    }
    if (!built) {
        dbus_message_unref(call);
        return nullptr;
    }
    return call;
}

static int portal_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes the path of a local file:// URI, percent escapes decoded, to `path`
// (room for strlen(uri) + 1 bytes) with a zero byte after it, and returns its
// length; -1 when the URI names no local path. A trailing '/' is dropped
// except for the root itself.
static i64 portal_uri_to_path(const char *uri, char *path) {
    const char *rest = nullptr;
    if (strncmp(uri, "file:///", 8) == 0) rest = uri + 7;
    else if (strncmp(uri, "file://localhost/", 17) == 0) rest = uri + 16;
    if (!rest) return -1;
    i64 len = 0;
    for (const char *c = rest; *c; c += 1) {
        if (*c == '?' || *c == '#') return -1;
        if (*c != '%') {
            path[len++] = *c;
            continue;
        }
        int high = portal_hex_digit(c[1]), low = high < 0 ? -1 : portal_hex_digit(c[2]);
        if (low < 0 || (high | low) == 0) return -1; // broken escape, or a zero byte
        path[len++] = (char)(high * 16 + low);
        c += 2;
    }
    if (len > 1 && path[len - 1] == '/') len -= 1;
    path[len] = 0;
    return len;
}

// Reads the results of a successful Response: the "uris" entry as paths.
static PortalOutcome portal_read_chosen(DBusMessageIter *results, Str *paths) {
    DBusMessageIter entries;
    if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return PORTAL_DECLINED;
    dbus_message_iter_recurse(results, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entries)) {
        DBusMessageIter entry, variant, uris;
        const char *key = nullptr;
        dbus_message_iter_recurse(&entries, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        dbus_message_iter_get_basic(&entry, &key);
        if (strcmp(key, "uris") != 0 || !dbus_message_iter_next(&entry)) continue;
        dbus_message_iter_recurse(&entry, &variant);
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY ||
            dbus_message_iter_get_element_type(&variant) != DBUS_TYPE_STRING) {
            return PORTAL_DECLINED;
        }
        // Decoding never lengthens a URI, so their summed sizes are room enough.
        size_t room = 1;
        dbus_message_iter_recurse(&variant, &uris);
        for (; dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING; dbus_message_iter_next(&uris)) {
            const char *uri = nullptr;
            dbus_message_iter_get_basic(&uris, &uri);
            room += strlen(uri) + 1;
        }
        if (room == 1) return PORTAL_DECLINED;
        if (room > 0x7fffffff) return PORTAL_DECLINED;
        char *text = (char *)os_alloc((u32)room);
        if (!text) return PORTAL_DECLINED;
        i64 len = 0;
        dbus_message_iter_recurse(&variant, &uris);
        for (; dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING; dbus_message_iter_next(&uris)) {
            const char *uri = nullptr;
            dbus_message_iter_get_basic(&uris, &uri);
            i64 path_len = portal_uri_to_path(uri, text + len);
            if (path_len <= 0) {
                os_free(text);
                return PORTAL_NOT_LOCAL;
            }
            len += path_len + 1;
        }
        *paths = Str{len - 1, text};
        return PORTAL_CHOSEN;
    }
    return PORTAL_DECLINED;
}

// Handles messages until the request at request_path answers or the portal
// goes away.
static PortalOutcome portal_wait_for_response(DBusConnection *connection, const char *request_path,
                                              const char *returned_path, Str *paths) {
    for (;;) {
        DBusMessage *message = dbus_connection_pop_message(connection);
        if (!message) {
            if (!dbus_connection_read_write(connection, -1)) return PORTAL_DECLINED;
            continue;
        }
        PortalOutcome outcome = PORTAL_UNAVAILABLE; // as long as the wait goes on
        const char *path = dbus_message_get_path(message);
        if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
            outcome = PORTAL_DECLINED;
        } else if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
            const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
            if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner,
                                      DBUS_TYPE_STRING, &new_owner, DBUS_TYPE_INVALID) &&
                strcmp(name, PORTAL_NAME) == 0 && !new_owner[0]) {
                outcome = PORTAL_DECLINED;
            }
        } else if (dbus_message_is_signal(message, PORTAL_REQUEST, "Response") && path &&
                   (strcmp(path, request_path) == 0 || strcmp(path, returned_path) == 0)) {
            DBusMessageIter arguments;
            dbus_uint32_t response = 2;
            outcome = PORTAL_DECLINED;
            if (dbus_message_iter_init(message, &arguments) &&
                dbus_message_iter_get_arg_type(&arguments) == DBUS_TYPE_UINT32) {
                dbus_message_iter_get_basic(&arguments, &response);
                if (response == PORTAL_RESPONSE_SUCCESS && dbus_message_iter_next(&arguments)) {
                    outcome = portal_read_chosen(&arguments, paths);
                }
            }
        }
        dbus_message_unref(message);
        if (outcome != PORTAL_UNAVAILABLE) return outcome;
    }
}

// Asks over an open connection; the connection stays the caller's.
static PortalOutcome portal_choose_on(DBusConnection *connection, Str *paths, const char *initial_folder,
                                      bool multiple, bool directory) {
    // The request object's path follows from our bus name and a token of our
    // own, so its Response is listened for before the call can be answered.
    static std::atomic<u32> request_count{0};
    char token[64];
    snprintf(token, sizeof token, "tarvish_%ld_%u", (long)getpid(), (unsigned)request_count.fetch_add(1));
    const char *sender = dbus_bus_get_unique_name(connection);
    if (!sender) return PORTAL_UNAVAILABLE;
    char request_path[256];
    int written = snprintf(request_path, sizeof request_path, "%s%s/%s", PORTAL_REQUEST_PREFIX,
                           sender[0] == ':' ? sender + 1 : sender, token);
    if (written < 0 || written >= (int)sizeof request_path) return PORTAL_UNAVAILABLE;
    for (char *c = request_path + sizeof PORTAL_REQUEST_PREFIX - 1; *c; c += 1) {
        if (*c == '.') *c = '_';
    }
    char rule[512];
    snprintf(rule, sizeof rule, "type='signal',interface='%s',member='Response',path='%s'", PORTAL_REQUEST,
             request_path);
    if (!portal_add_match(connection, rule)) return PORTAL_UNAVAILABLE;
    // A portal that ends while its dialog is open must not leave us waiting.
    snprintf(rule, sizeof rule,
             "type='signal',sender='%s',interface='%s',member='NameOwnerChanged',arg0='%s'", DBUS_SERVICE_DBUS,
             DBUS_INTERFACE_DBUS, PORTAL_NAME);
    if (!portal_add_match(connection, rule)) return PORTAL_UNAVAILABLE;

    DBusMessage *reply = portal_call(connection, portal_make_open_call(token, initial_folder, multiple, directory),
                                     PORTAL_OPEN_TIMEOUT_MS, "OpenFile");
    if (!reply) return PORTAL_UNAVAILABLE;
    DBusError error;
    dbus_error_init(&error);
    const char *handle = nullptr;
    char returned_path[256] = "";
    if (dbus_message_get_args(reply, &error, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID)) {
        snprintf(returned_path, sizeof returned_path, "%s", handle);
    }
    dbus_message_unref(reply);
    if (dbus_error_is_set(&error)) {
        dbus_error_free(&error);
        return PORTAL_UNAVAILABLE;
    }
    // A portal too old to take the token names another path: listen there too.
    if (strcmp(returned_path, request_path) != 0) {
        snprintf(rule, sizeof rule, "type='signal',interface='%s',member='Response',path='%s'", PORTAL_REQUEST,
                 returned_path);
        if (!portal_add_match(connection, rule)) return PORTAL_DECLINED;
    }
    return portal_wait_for_response(connection, request_path, returned_path, paths);
}

PortalOutcome posix_portal_choose(Str *paths, const char *initial_folder, bool multiple, bool directory) {
    DBusConnection *connection = portal_connect_session_bus();
    if (!connection) return PORTAL_UNAVAILABLE;
    PortalOutcome outcome = portal_choose_on(connection, paths, initial_folder, multiple, directory);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return outcome;
}
