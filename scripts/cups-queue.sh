# Sourced by bootstrap.sh for the tests: a private CUPS server with one queue as its default,
# which writes what it is sent, unchanged, to a file. Print tests print for real without
# touching the machine's own printers, and nothing lands in the machine's CUPS folders.
# Needs root (cupsd does); without it the print tests that need a queue skip. Sets CUPS_SERVER,
# VANTREL_TEST_PRINT_DIR, VANTREL_TEST_PRINT_QUEUE (its address in VANTREL_TEST_PRINT_URI),
# VANTREL_TEST_CUPSD (the server's process id, for the tests that stop it) and
# VANTREL_REQUIRE_PRINTER.

start_private_cups() {
    if [ "$(id -u)" -ne 0 ]; then
        say "not root: no private print queue; the real print test will skip"
        return
    fi
    local dir queue="vantrel-test-$$"
    dir="$(mktemp -d /tmp/vantrel-cups.XXXXXX)"
    made+=("$dir")
    chmod 755 "$dir"
    mkdir -p "$dir/etc/ppd" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" "$dir/pdf" \
        "$dir/bin/backend"
    chmod 1777 "$dir/pdf" "$dir/spool/tmp"
    # The server's own programs, and one backend of ours that keeps each job as a file.
    local part
    for part in cgi-bin daemon driver filter monitor notifier; do
        [ -e "/usr/lib/cups/$part" ] && ln -s "/usr/lib/cups/$part" "$dir/bin/$part"
    done
    cat >"$dir/bin/backend/keep" <<'BACKEND'
#!/bin/sh
# keep:/FOLDER writes each job, unchanged, to FOLDER/job-N.pdf (whole once it has that name).
if [ $# -eq 0 ]; then
    echo 'direct keep "Unknown" "Keep jobs as files"'
    exit 0
fi
folder="${DEVICE_URI#keep:}"
umask 022
cat ${6:+"$6"} >"$folder/job-$1.part" && mv "$folder/job-$1.part" "$folder/job-$1.pdf"
BACKEND
    chmod 755 "$dir/bin/backend/keep"
    cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
ServerBin $dir/bin
DataDir /usr/share/cups
SystemGroup root
CONF
    cat >"$dir/etc/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
Browsing No
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    /usr/sbin/cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" &
    started+=($!)
    export VANTREL_TEST_CUPSD=$!
    export CUPS_SERVER="$dir/cups.sock"
    local i
    for i in $(seq 1 100); do
        [ -S "$CUPS_SERVER" ] && lpstat -r >/dev/null 2>&1 && break
        sleep 0.1
    done
    # A raw queue hands the job's PDF to the backend as it came (lpadmin warns that raw queues
    # are old-fashioned; they are what a test wants).
    lpadmin -p "$queue" -v "keep:$dir/pdf" -m raw -E 2>/dev/null
    lpadmin -d "$queue"
    export VANTREL_TEST_PRINT_DIR="$dir/pdf"
    export VANTREL_TEST_PRINT_QUEUE="$queue"
    export VANTREL_TEST_PRINT_URI="keep:$dir/pdf"
    export VANTREL_REQUIRE_PRINTER=1
    say "private print queue $queue (PDF into $dir/pdf) is the default printer"
}

start_private_cups
