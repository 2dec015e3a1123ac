# Sourced by bootstrap.sh for the tests: a private CUPS server with one PDF queue as its
# default, so print tests print for real without touching the machine's own printers.
# Needs root (the PDF backend runs as root); without it the print tests that need a queue
# skip. Sets CUPS_SERVER, VANTREL_TEST_PRINT_DIR, VANTREL_TEST_PRINT_QUEUE, VANTREL_TEST_CUPSD
# (the server's process id, for the tests that stop it) and VANTREL_REQUIRE_PRINTER.

start_private_cups() {
    if [ "$(id -u)" -ne 0 ]; then
        say "not root: no private print queue; the real print test will skip"
        return
    fi
    # The queue's name is this run's own: the PDF backend's configuration, the one file
    # outside the private folder, is named after it.
    local dir queue="vantrel-test-$$"
    dir="$(mktemp -d /tmp/vantrel-cups.XXXXXX)"
    made+=("$dir" "/etc/cups/cups-pdf-$queue.conf")
    chmod 755 "$dir"
    mkdir -p "$dir/etc/ppd" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" "$dir/pdf"
    chmod 1777 "$dir/pdf" "$dir/spool/tmp"
    cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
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
    # The PDF backend reads a configuration named after the queue's address.
    cat >"/etc/cups/cups-pdf-$queue.conf" <<CONF
Out $dir/pdf
AnonDirName $dir/pdf
Label 0
UserUMask 0000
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
    lpadmin -p "$queue" -v "cups-pdf:/$queue" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd -E
    lpadmin -d "$queue"
    export VANTREL_TEST_PRINT_DIR="$dir/pdf"
    export VANTREL_TEST_PRINT_QUEUE="$queue"
    export VANTREL_REQUIRE_PRINTER=1
    say "private print queue $queue (PDF into $dir/pdf) is the default printer"
}

start_private_cups
