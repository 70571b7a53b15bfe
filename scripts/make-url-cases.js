#!/usr/bin/env node
// Writes tests/data/url_cases.tsv: input names and how the WHATWG URL
// standard serialises them (Node's built-in URL class), or FAIL when they do
// not parse. Run once after changing the list; the tests only read the table.
// Columns are escaped: a backslash as \\ and control characters as \xHH.
'use strict';
const fs = require('fs');
const path = require('path');

const inputs = [
  // plain file names: no scheme
  'reads.bam', '/data/reads.bam', './reads.bam', '../x/reads.cram', '-', '/dev/stdin', '',
  '1abc:x', '_x:y', 'a b:c', 'x.bam:', 'C:\\data\\reads.bam', 'c:/data/reads.bam',
  // file URLs
  'file:///data/reads.bam', 'FILE:///data/reads.bam', 'file:/data/reads.bam', 'file:reads.bam',
  'file://localhost/data/reads.bam', 'file://LOCALHOST/x', 'file://server/share/x.bam',
  'file:///data/../reads.bam', 'file:///data/./a/%2e/b/%2E%2e/c.bam', 'file:///a/b/..',
  'file:///a/b/.', 'file:\\\\host\\x\\y.bam', 'file:///C:/data/r.bam', 'file:///C|/data/r.bam',
  'file://C|/data/r.bam', 'file:C:/x/../../y', 'file:///a b/c%20d.bam', 'file:///a?b#c',
  'file://ho st/x', 'file://[::1]/x', 'file://1.2.3.4/x', 'file:', 'file://', 'file:///',
  'file:///dir/reads\u00e9.bam', 'file:///a\tb\nc.bam', '  file:///padded.bam  ',
  '\u0001file:///ctl.bam\u001f',
  // http(s), ftp, ws
  'http://example.com/reads.bam', 'HTTP://EXAMPLE.COM/Reads.bam', 'https://example.com',
  'https://example.com:443/x', 'http://example.com:80/x', 'http://example.com:8080/x',
  'ftp://example.com:21/x', 'ws://h:80', 'wss://h:443/', 'http://h:/x', 'http://h:65535/',
  'http://h:65536/', 'http://h:12a/', 'http:example.com/x', 'http:/example.com/x',
  'http:\\\\example.com\\a\\b', 'http://user:pass@host/x', 'http://user@host/x',
  'http://:pass@host/x', 'http://user:@host/x', 'http://a@b@host/x', 'http://us er:p@ss@host/',
  'http://@host/x', 'http://user@/x', 'http://', 'http:///x', 'http://h/a/../../b',
  'http://h/a/./b/', 'http://h/a%2fb', 'http://h/%7e/~/', 'http://h/a b?c d#e f',
  'http://h/"<>`{}^|?"<>`{}#"<>`{}', "http://h/?a'b", "foo://h/?a'b", 'http://h/#a#b',
  'http://h/?a?b', 'http://h/caf\u00e9', 'http://h/?caf\u00e9', 'http://h/#caf\u00e9',
  'http://ex%41mple.com/', 'http://ex%2Fample.com/', 'http://exa mple.com/', 'http://exa<mple/',
  'http://ex^ample/', 'http://ex%ample/', 'http://ex%25ample/',
  'http://example.com./x', 'http://EXAMPLE.com:0/',
  // IPv4 forms
  'http://192.168.0.1/', 'http://0x7f.1/', 'http://0300.0250.0.1/', 'http://3232235521/',
  'http://1.2.3.4.5/', 'http://256.1.1.1/', 'http://1.2.3.256/', 'http://1.2.65536/',
  'http://1.2.3.4./', 'http://4294967295/', 'http://4294967296/', 'http://0x/', 'http://1.0x/',
  'http://09.1.1.1/', 'http://foo.1/', 'http://foo.09/', 'http://1.2.3.4.com/',
  // IPv6 forms
  'http://[::1]/', 'http://[0:0:0:0:0:0:0:1]/', 'http://[1:0:0:2:0:0:0:3]/',
  'http://[1:0:0:0:2:0:0:3]/', 'http://[ABCD::]/', 'http://[::ffff:192.168.0.1]/',
  'http://[1:2:3:4:5:6:7:8]/', 'http://[1:2:3:4:5:6:7:8:9]/', 'http://[::1/', 'http://[:1]/',
  'http://[1::2::3]/', 'http://[::1.2.3]/', 'http://[::1.2.3.4x]/', 'http://[1:2:3:4:5:6:1.2.3.4]/',
  'http://[::]/', 'http://[0:0:1:0:0:1:0:0]/', 'http://[::1]:8080/x',
  // other schemes
  's3://bucket/key/reads.bam', 'S3://Bucket/Key.bam', 'gs://b/x.cram', 'htsget://h:1/x',
  'foo:bar', 'foo:/bar', 'foo://', 'foo:///x', 'foo://h:99999/', 'foo://h:x/', 'foo://a b/',
  'foo://%41/', 'foo://ex^ample/', 'foo://[::1]/', 'foo:/.//x', 'foo:/a/..//x', 'foo:a b',
  'foo:a\u00e9', 'foo:x?y z#w z', 'foo://u:p@h/p', 'foo://h/a/../b', 'data:text/plain,hi',
  'irc+ssl.2-x://h/', 'a:', 'a:/', 'a://', 'mailto:user@example.com', 'javascript:alert(1)',
];

const esc = (s) => s.replace(/[\\\x00-\x1f\x7f]/g, (c) =>
  c === '\\' ? '\\\\' : '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0'));

const lines = inputs.map((input) => {
  let out;
  try { out = new URL(input).href; } catch (e) { out = 'FAIL'; }
  return esc(input) + '\t' + esc(out);
});
const target = path.join(__dirname, '..', 'tests', 'data', 'url_cases.tsv');
fs.writeFileSync(target, '# input\tserialisation (FAIL: not a URL); made by scripts/make-url-cases.js\n' +
  lines.join('\n') + '\n');
console.log(`${lines.length} cases written to ${target}`);
