#!/usr/bin/env python3
"""Decodes every request the framing dump writes with pyasn1, an SNMP
decoder of its own, and checks the community, the request id, the object
identifier and that the bytes are the canonical encoding of that message."""
import subprocess
import sys

from pyasn1.codec.ber import decoder, encoder
from pyasn1.type import namedtype, tag, univ


class VarBind(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('name', univ.ObjectIdentifier()),
        namedtype.NamedType('value', univ.Null()))


class VarBindList(univ.SequenceOf):
    componentType = VarBind()


class GetRequestPdu(univ.Sequence):
    tagSet = univ.Sequence.tagSet.tagImplicitly(
        tag.Tag(tag.tagClassContext, tag.tagFormatConstructed, 0))
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('request-id', univ.Integer()),
        namedtype.NamedType('error-status', univ.Integer()),
        namedtype.NamedType('error-index', univ.Integer()),
        namedtype.NamedType('variable-bindings', VarBindList()))


class Message(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('version', univ.Integer()),
        namedtype.NamedType('community', univ.OctetString()),
        namedtype.NamedType('data', GetRequestPdu()))


def expected_oid(framing, enterprise, command):
    if framing == 'command':
        return (1, 3, 6, 1, 4, 1, enterprise, 1, 2, 2, 44, 1, 1, 2, 1) + tuple(command)
    n = len(command)
    return ((1, 3, 6, 1, 4, 1, enterprise, 1, 2, 2, 40, 1, 1, 2) +
            ((n + 3) % 256, 8, n // 256, n % 256) + tuple(command))


def check(line):
    framing, community, enterprise, command_hex, request_hex = line.split()
    command = b'' if command_hex == '-' else bytes.fromhex(command_hex)
    request = bytes.fromhex(request_hex)
    message, rest = decoder.decode(request, asn1Spec=Message())
    assert not rest, 'bytes after the message'
    assert int(message['version']) == 0
    assert bytes(message['community']) == community.encode(), 'community'
    pdu = message['data']
    assert int(pdu['request-id']) == 1, 'request id'
    assert int(pdu['error-status']) == 0 and int(pdu['error-index']) == 0
    bindings = pdu['variable-bindings']
    assert len(bindings) == 1
    oid = tuple(bindings[0]['name'])
    assert oid == expected_oid(framing, int(enterprise), command), 'object identifier'
    assert encoder.encode(message) == request, 'not the canonical encoding'


def main():
    output = subprocess.run(sys.argv[1:], check=True, capture_output=True).stdout.decode()
    lines = [line for line in output.splitlines() if line.strip()]
    assert len(lines) == 96, f'{len(lines)} requests'
    for line in lines:
        try:
            check(line)
        except AssertionError as failure:
            print(f'FAILED {failure}: {line[:120]}')
            return 1
    print(f'{len(lines)} requests decoded')
    return 0


if __name__ == '__main__':
    sys.exit(main())
