#version 300 es
out mediump vec4 FragData[2];
in mediump vec4 v0;
void main() {
FragData[0]=vec4(v0);
FragData[1]=vec4(v0.zyxw);
}