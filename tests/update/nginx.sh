#!/usr/bin/env bash
# tests/update/nginx.sh start|stop DIR
# The update tests' web server: nginx on 127.0.0.1 at a free port, with its
# configuration, files and logs in DIR. `start` writes the port to DIR/port;
# the tests put their files under DIR/www and read DIR/access.log, one line a
# request: request_uri status range body_bytes_sent accept.
#   /plain/...     DIR/www as it is
#   /slow/...      the same at 20 KB/s (to interrupt a download)
#   /noranges/...  the same, ignoring Range (max_ranges 0)
#   /e404, /e500   those answers, with a body and its Content-Length
#   /hop/...       a redirect to /plain/... (an absolute Location)
#   /rel/...       a redirect to /hop/... (a Location without the host)
#   /loop          a redirect to itself, without end
# `stop` ends it by the PID in its pid file. Loopback only.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: nginx.sh start|stop DIR" >&2; exit 64; }
cmd=$1 dir=$2
stop() {
  if [ -f "$dir/nginx.pid" ]; then
    pid=$(cat "$dir/nginx.pid")
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$dir/nginx.pid"
  fi
}
case "$cmd" in
  stop) stop; exit 0 ;;
  start) ;;
  *) echo "nginx.sh: unknown command '$cmd'" >&2; exit 64 ;;
esac
[ -x /usr/sbin/nginx ] || { echo "nginx.sh: /usr/sbin/nginx missing (run scripts/setup)" >&2; exit 1; }
stop
mkdir -p "$dir/www" "$dir/tmp" || exit 1
chmod 755 "$dir" "$dir/www"
rm -f "$dir/access.log" "$dir/error.log" "$dir/port"
# One process and no change of user: inside the test sandbox nginx holds no
# capabilities, so it cannot switch to another account.
user_line=
[ "$(id -u)" = 0 ] && user_line="user $(id -un) $(id -gn);"
for attempt in 1 2 3 4 5; do
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat > "$dir/nginx.conf" <<CONF
$user_line
daemon on; master_process off; worker_processes 1;
pid $dir/nginx.pid; error_log $dir/error.log warn;
events { worker_connections 64; }
http {
  log_format upd '\$request_uri \$status "\$http_range" \$body_bytes_sent "\$http_accept"';
  access_log $dir/access.log upd;
  client_body_temp_path $dir/tmp/body; proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi; uwsgi_temp_path $dir/tmp/uwsgi; scgi_temp_path $dir/tmp/scgi;
  types { application/octet-stream bin; text/plain txt ini; application/zip zip; }
  default_type application/octet-stream;
  sendfile off;
  server {
    listen 127.0.0.1:$port;
    location /plain/ { alias $dir/www/; }
    location /slow/ { alias $dir/www/; limit_rate 20k; }
    location /noranges/ { alias $dir/www/; max_ranges 0; }
    location = /e404 { return 404 "no such file here\n"; }
    location = /e500 { return 500 "broken\n"; }
    location /hop/ { rewrite ^/hop/(.*)\$ /plain/\$1 redirect; }
    location /rel/ { absolute_redirect off; rewrite ^/rel/(.*)\$ /hop/\$1 redirect; }
    location = /loop { return 302 /loop; }
  }
}
CONF
  if /usr/sbin/nginx -c "$dir/nginx.conf" -p "$dir" -e "$dir/error.log" 2>>"$dir/start.log"; then
    for _ in $(seq 50); do [ -s "$dir/nginx.pid" ] && break; sleep 0.05; done
    echo "$port" > "$dir/port"
    echo "nginx on 127.0.0.1:$port (pid $(cat "$dir/nginx.pid"))"
    exit 0
  fi
done
echo "nginx.sh: nginx did not start: $(tail -3 "$dir/start.log" "$dir/error.log" 2>/dev/null | tr '\n' ' ')" >&2
exit 1
